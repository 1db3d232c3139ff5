#pragma once

#include <QString>
#include <exception>

namespace velora {

// Why a catalogue request failed, as a person is told: the service's own words where it answered
// with them ({"error": text}), else what is known of the failure (no connection, no answer in
// time, an answer that could not be read). Without a capital or a full stop, to be set in a sentence.
QString failureWords(const std::exception_ptr& error);

} // namespace velora
