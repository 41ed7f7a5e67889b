/*
 * Moves a document between a file and the editor. Loading reads the whole file, tells RTF from
 * plain text by its first bytes and hands it to the matching reader; saving always writes RTF.
 * Failures leave as EInOutError with the system's reason, when errno holds one.
 */
#include "platform_core/rich_text.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextDocument>
#include <cerrno>

#include "platform_core/codepages.h"
#include "platform_core/error.h"
#include "platform_core/files.h"
#include "platform_core/rtf_reader.h"
#include "platform_core/rtf_writer.h"
#include "platform_core/system_error.h"

namespace platform {
namespace {

QString decodePlainText(const QByteArray& data) {
    // Notepad's "Unicode" files announce themselves with a byte order mark.
    const std::optional<QStringConverter::Encoding> marked =
        QStringConverter::encodingForData(data);
    QStringDecoder decoder(marked.value_or(QStringConverter::Utf8));
    QString text = decoder(data);
    // In cp1251 "Пр" is CF F0; F0 cannot follow CF in UTF-8, so the decoder reports an error and
    // the bytes are read again.
    if (decoder.hasError()) text = decodeBytes(CodePage::Cp1251, data);
    // The pair goes first: replacing lone CRs before it would turn each CR LF into two line ends.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

void readPlainText(const QByteArray& data, QTextDocument& document) {
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);  // loading is not an edit to undo
    document.setPlainText(decodePlainText(data));
    document.setUndoRedoEnabled(undo);
}

// The system's reason after a failed read or write, when it gave one.
QString cause(int code) {
    return code == 0 ? QString() : QStringLiteral(": ") + systemErrorText(code);
}

}  // namespace

void loadRichText(QTextDocument& document, const QString& path) {
    errno = 0;
    const std::optional<QByteArray> data = readRegularFile(path);
    if (!data)
        throw EInOutError(
            QStringLiteral("Не удаётся прочитать файл «%1»%2").arg(path, cause(errno)));
    if (isRtf(*data))
        readRtf(*data, document);
    else
        readPlainText(*data, document);
    document.setModified(false);
}

void saveRichText(const QTextDocument& document, const QString& path) {
    const QByteArray rtf = writeRtf(document);
    QFile file(path);
    errno = 0;
    // The flush brings out write errors, such as a full disk, while they can still be reported.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(rtf) == rtf.size() && file.flush();
    if (!written)
        throw EInOutError(
            QStringLiteral("Не удаётся записать файл «%1»%2").arg(path, cause(errno)));
}

}  // namespace platform
