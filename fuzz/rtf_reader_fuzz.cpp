// Feeds arbitrary bytes to the rich text reader. Besides crashes, hangs and leaks it checks
// that whatever text the reader makes, the writer writes so that the reader gets it back.
#include <QGuiApplication>
#include <QTextDocument>
#include <cstdint>
#include <cstdlib>

#include "platform_core/rtf_reader.h"
#include "platform_core/rtf_writer.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QTextDocument document;
    platform::readRtf(QByteArrayView(data, qsizetype(size)), document);
    QTextDocument reread;
    platform::readRtf(platform::writeRtf(document), reread);
    if (reread.toRawText() != document.toRawText()) std::abort();
    return 0;
}
