#include "Model/Category.h"
#include "Model/Collection.h"
#include "Model/JsonReader.h"
#include "Model/PlayerMode.h"
#include "Model/PlayerStatus.h"
#include "Model/RotateMode.h"
#include "Model/SearchResult.h"
#include "Model/Section.h"

#include <QJsonDocument>

using namespace velora;

// The first byte picks the decoder, the rest is the document. Decoding must either succeed
// or throw DecodingError; anything else (a crash, a sanitizer report, another exception) is
// a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray document(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        switch (data[0] % 10) {
        case 0: json::decode<Image>(document); break;
        case 1: json::decode<Section>(document); break;
        case 2: json::decodeList<Section>(document); break;
        case 3: json::decode<Category>(document); break;
        case 4: json::decode<Collection>(document); break;
        case 5: json::decodeList<Collection>(document); break;
        case 6: json::decodeList<PreviewSegment>(document); break;
        case 7: json::decode<SearchResult>(document); break;
        default: {
            const QJsonObject object = QJsonDocument::fromJson(document).object();
            PlayerStatus::fromJSON(object);
            RotateMode::fromJSON(object);
            PlayerMode::fromJSON(object);
        }
        }
    } catch (const DecodingError&) {
    }
    return 0;
}
