#pragma once

#include "rx/Observable.h"

#include "Model/JsonReader.h"
#include "Response.h"

#include <vector>

namespace velora {

namespace detail {
template <class T>
struct Decoder {
    static T decode(const QByteArray& data) { return json::decode<T>(data); }
};
template <class T>
struct Decoder<std::vector<T>> {
    static std::vector<T> decode(const QByteArray& data) { return json::decodeList<T>(data); }
};
} // namespace detail

// Decodes each answer into one `T`, or into a list with `map<std::vector<T>>`; an answer that
// does not decode fails the stream with DecodingError.
template <class T>
rx::Observable<T> map(const rx::Observable<Response>& responses)
{
    return responses.map([](const Response& response) { return detail::Decoder<T>::decode(response.body); });
}

} // namespace velora
