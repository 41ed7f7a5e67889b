// Feeds arbitrary bytes to the reader of old-format tables, as a table followed by
// its .MB file: the table's extent by its own header (header size and blocks) splits them, so
// that a seed is a table and its .MB file one after the other. Besides crashes, hangs and leaks
// it checks that each record the reader gives has one value per field.
#include <QtEndian>
#include <cstdint>
#include <cstdlib>

#include "paradox/paradox_table.h"
#include "platform_core/error.h"

namespace {

qsizetype tableExtent(const QByteArray& input) {
    if (input.size() < 0x10) return input.size();
    const auto* bytes = reinterpret_cast<const uchar*>(input.constData());
    const qint64 extent = qFromLittleEndian<quint16>(bytes + 2) +
                          qint64(qFromLittleEndian<quint16>(bytes + 0x0C)) * bytes[5] * 1024;
    return qsizetype(std::min<qint64>(extent, input.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = tableExtent(input);
    try {
        const auto table = store::paradox::Table::parse(QStringLiteral("fuzz.db"),
                                                        input.left(split), input.mid(split));
        for (const auto& record : table.records())
            if (record.size() != table.fields().size()) std::abort();
    } catch (const platform::EDatabaseError&) {
    }
    return 0;
}
