/*
 * Turns the bytes of a Paradox table and its .MB file into a Table in one pass of TableParser:
 * header, field descriptions and names, records along the block chain, then the texts. Each step
 * relies on limits that earlier steps checked, so their order is fixed. Texts and field names stay
 * raw bytes until the last record is read, because the code page is chosen from them. Damage to
 * the structure throws EDatabaseError, while a value that cannot be decoded is left empty with a
 * note. isParadoxTable shares the parser's first test but needs only the start of the file.
 */
#include "paradox/paradox_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <set>

#include "paradox/field_values.h"
#include "paradox/text_code_page.h"
#include "platform_core/error.h"
#include "platform_core/files.h"

namespace store::paradox {
namespace {

// The fixed part of the header; tables of format level 4 and later carry a second part after
// it, up to kExtendedEnd.
namespace at {
constexpr qint64 recordSize = 0x00;
constexpr qint64 headerSize = 0x02;
constexpr qint64 fileType = 0x04;
constexpr qint64 blockKilobytes = 0x05;
constexpr qint64 recordCount = 0x06;
constexpr qint64 fileBlocks = 0x0C;
constexpr qint64 firstBlock = 0x0E;
constexpr qint64 fieldCount = 0x21;
constexpr qint64 keyFieldCount = 0x23;
constexpr qint64 oldEncryption = 0x25;
constexpr qint64 versionId = 0x39;
constexpr qint64 autoIncrement = 0x49;
// The least header size. looksLikeTable must read nothing at or beyond this offset, since
// isParadoxTable hands it only this many bytes.
constexpr qint64 fixedEnd = 0x58;
constexpr qint64 encryption = 0x5C;
constexpr qint64 codePage = 0x6A;
constexpr qint64 extendedEnd = 0x78;
}  // namespace at

constexpr int kIndexedTable = 0;
constexpr int kPlainTable = 2;
constexpr int kFirstVersion = 0x03;
constexpr int kFirstExtendedVersion = 0x05;
constexpr int kLongNameVersion = 0x0C;
constexpr int kLastVersion = 0x0C;
constexpr int kMaxBlockKilobytes = 32;
// Bytes set aside for the table's name, however short the name is; readFields steps over them to
// reach the fields' names.
constexpr int kShortTableName = 79;
constexpr int kLongTableName = 261;
constexpr qint64 kBlockHeader = 6;  // next block, previous block, offset of the last record
// Of a table's texts, so many bytes tell their code page.
constexpr qsizetype kSampledTextBytes = 256 * 1024;

// Decides where the encryption word is read, whether there is a code page, and where the field
// descriptions start.
bool hasExtendedHeader(int versionId) { return versionId >= kFirstExtendedVersion; }

// The size test comes first so that the reads after it stay within the bytes. A record size of
// zero must be refused here, because readBlock later divides by it.
bool looksLikeTable(const CheckedBytes& bytes) {
    if (!bytes.holds(0, at::fixedEnd)) return false;
    const int type = bytes.byte(at::fileType, u"заголовок");
    const int kilobytes = bytes.byte(at::blockKilobytes, u"заголовок");
    const int version = bytes.byte(at::versionId, u"заголовок");
    return (type == kIndexedTable || type == kPlainTable) && kilobytes >= 1 &&
           kilobytes <= kMaxBlockKilobytes && version >= kFirstVersion && version <= kLastVersion &&
           bytes.word(at::recordSize, u"заголовок") > 0 &&
           bytes.word(at::headerSize, u"заголовок") >= at::fixedEnd;
}

// The width a field of the type must have in the record; 0 when it may have any of 1 to 255,
// -1 for a type that is not one of a table's.
int fixedWidth(FieldType type) {
    switch (type) {
        case FieldType::Logical:
            return 1;
        case FieldType::Short:
            return 2;
        case FieldType::Date:
        case FieldType::Long:
        case FieldType::Time:
        case FieldType::AutoIncrement:
            return 4;
        case FieldType::Currency:
        case FieldType::Number:
        case FieldType::Timestamp:
            return 8;
        case FieldType::Alpha:
        case FieldType::Bytes:
        case FieldType::Bcd:
        case FieldType::Memo:
        case FieldType::Binary:
        case FieldType::FormattedMemo:
        case FieldType::Ole:
        case FieldType::Graphic:
            return 0;
    }
    // The type is cast from a raw byte of the file, so it can be a value that matches no case
    // above.
    return -1;
}

// For a BCD field the size counts decimal places, so 0 is allowed and 32 is the limit. A blob
// field needs room for at least BlobTail::kSize bytes, while Alpha and Bytes need one byte or
// more.
bool validField(const FieldInfo& field) {
    const int width = fixedWidth(field.type);
    if (width < 0) return false;
    if (width > 0) return field.size == width;
    if (field.type == FieldType::Bcd) return field.size <= 32;
    if (isBlob(field.type)) return field.size >= BlobTail::kSize;
    return field.size >= 1;
}

// The entries of the table's folder named as the file with the suffix, without regard to case.
QStringList companionEntries(const QString& path, const QString& suffix) {
    const QFileInfo info(path);
    const QString wanted = info.completeBaseName() + suffix;
    QStringList found;
    const QDir dir = info.dir();
    // entryList takes the name as a wildcard pattern, so "a?.MB" would also bring "ab.MB"; the
    // comparison keeps exact names only. The System flag lists broken links and special files too,
    // so that readCompanion meets them instead of taking the file for missing.
    for (const QString& name : dir.entryList(
             {wanted}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) found << dir.filePath(name);
    return found;
}

// The .MB file of a table: one, or none; two whose names differ only in case are refused, since
// either of them might hold the values.
QString companionFile(const QString& path, const QString& suffix) {
    const QStringList found = companionEntries(path, suffix);
    if (found.size() > 1)
        throw platform::EDatabaseError(
            QStringLiteral("Рядом с таблицей «%1» несколько файлов «%2», имена которых различаются "
                           "только регистром букв: оставьте один из них")
                .arg(path, found.join(QStringLiteral("», «"))));
    // With nothing found, the name the file would have is returned, so the caller still has a path
    // to test and to pass on with the empty bytes.
    return found.isEmpty()
               ? QFileInfo(path).dir().filePath(QFileInfo(path).completeBaseName() + suffix)
               : found.front();
}

QByteArray readFile(const QString& path) {
    std::optional<QByteArray> bytes = platform::readRegularFile(path);
    if (bytes) return *std::move(bytes);
    // Here errno still holds what readRegularFile left, so no other call may come between. Zero
    // together with no bytes is taken to mean that the path is something other than a regular
    // file.
    if (errno == 0)
        throw platform::EDatabaseError(
            QStringLiteral(
                "«%1» не обычный файл: таблицы не читаются из папок, каналов и устройств")
                .arg(path));
    if (errno == ENOENT)
        throw platform::EDatabaseError(QStringLiteral("Нет файла таблицы «%1»").arg(path));
    throw platform::EDatabaseError(QStringLiteral("Не удаётся прочитать таблицу «%1»").arg(path));
}

// A file beside the table that need not be there: empty when it is not.
QByteArray readCompanion(const QString& path) {
    const QFileInfo info(path);
    // exists() is false for a link whose target is gone. Testing for the link as well makes such a
    // companion an error from readFile rather than an absent file.
    return info.exists() || info.isSymLink() ? readFile(path) : QByteArray();
}

// The bytes a text value holds until it is decoded, without a copy.
const QByteArray& bytesOf(const QVariant& value) {
    // Works only while the variant holds a QByteArray, since the cast checks nothing: a null value
    // must be skipped first, and a text already decoded to QString must not come here. The
    // reference lasts as long as the variant is unchanged.
    return *static_cast<const QByteArray*>(value.constData());
}

}  // namespace

void failDamaged(const QString& file, const QString& what) {
    throw platform::EDatabaseError(
        QStringLiteral("Таблица «%1» повреждена или обрезана (%2)").arg(file, what));
}

// Holds the state of one parse. It serves a single table, since parse() moves the result out at
// the end.
class TableParser {
  public:
    TableParser(const QString& name, const QByteArray& table, const QString& blobName,
                const QByteArray& blobs, std::optional<platform::CodePage> textCodePage)
        : bytes_(name, table), blobs_(blobName, blobs), forcedCodePage_(textCodePage) {}

    Table parse() {
        readHeader();
        readFields();
        readRecords();
        decodeTexts();
        return std::move(table_);
    }

  private:
    void readHeader() {
        if (!looksLikeTable(bytes_))
            throw platform::EDatabaseError(
                QStringLiteral("Файл «%1» не является таблицей старого формата")
                    .arg(bytes_.file()));
        Header& header = table_.header_;
        header.recordSize = bytes_.word(at::recordSize, u"заголовок");
        header.headerSize = bytes_.word(at::headerSize, u"заголовок");
        header.blockSize = bytes_.byte(at::blockKilobytes, u"заголовок") * 1024;
        // Counts of 0x80000000 and more turn negative here and are refused by the check at the
        // end.
        header.recordCount = qint32(bytes_.longWord(at::recordCount, u"заголовок"));
        header.fileBlocks = bytes_.word(at::fileBlocks, u"заголовок");
        header.firstBlock = bytes_.word(at::firstBlock, u"заголовок");
        header.fieldCount = bytes_.word(at::fieldCount, u"заголовок");
        header.keyFieldCount = bytes_.word(at::keyFieldCount, u"заголовок");
        header.versionId = bytes_.byte(at::versionId, u"заголовок");
        header.lastAutoIncrement = qint32(bytes_.longWord(at::autoIncrement, u"заголовок"));
        const bool extended = hasExtendedHeader(header.versionId);
        if (extended) header.codePage = bytes_.word(at::codePage, u"заголовок");
        // The word sits in the second part of the header when there is one. It is tested before
        // the sizes, so a protected table is reported as protected even if its other numbers do
        // not fit.
        const quint32 encryption =
            bytes_.longWord(extended ? at::encryption : at::oldEncryption, u"заголовок");
        if (encryption != 0)
            throw platform::EDatabaseError(
                QStringLiteral("Таблица «%1» защищена паролем и не может быть прочитана")
                    .arg(bytes_.file()));
        // These limits keep the later steps bounded. The count times the record size must fit in
        // the file, so readRecords cannot reserve memory for records that are not there: 1,000,000
        // records of 100 bytes need a file of at least 100,000,000. The product is computed in 64
        // bits and cannot overflow.
        if (header.recordCount < 0 || header.fieldCount < 1 || header.headerSize > bytes_.size() ||
            header.recordSize > header.blockSize - kBlockHeader ||
            header.recordCount * header.recordSize > bytes_.size())
            bytes_.fail(QStringLiteral("заголовок"));
    }

    // Type and width of each field, then the pointers of the table's name and of each field's
    // name, the table's name, and the fields' names, each ended by a zero byte.
    void readFields() {
        const Header& header = table_.header_;
        const qint64 descriptors =
            hasExtendedHeader(header.versionId) ? at::extendedEnd : at::fixedEnd;
        // Two bytes per field, type then size; the whole run is checked once, so the loop can
        // index it freely.
        const uchar* info = bytes_.at(descriptors, 2 * header.fieldCount, u"описания полей");
        int recordSize = 0;
        for (int i = 0; i < header.fieldCount; ++i) {
            FieldInfo field{QString(), FieldType(info[2 * i]), info[2 * i + 1]};
            if (!validField(field)) bytes_.fail(QStringLiteral("описание поля %1").arg(i + 1));
            recordSize += field.width();
            table_.fields_.push_back(field);
        }
        // readRecord advances by field widths while readBlock steps by the header's record size.
        // Only when the two agree does a record's last field end where the next record begins.
        if (recordSize != header.recordSize) bytes_.fail(QStringLiteral("длина записи"));
        const int tableName =
            header.versionId >= kLongNameVersion ? kLongTableName : kShortTableName;
        // Skips the descriptions, one 4-byte pointer for the table's name, one for each field, and
        // the name itself. With 3 fields in a version 0x0C table that gives 120 + 6 + 4 + 12 + 261
        // = 403.
        qint64 name = descriptors + 2 * header.fieldCount + 4 + 4 * header.fieldCount + tableName;
        for (size_t i = 0; i < table_.fields_.size(); ++i) {
            fieldNames_.emplace_back();
            name = readName(name, fieldNames_.back());
        }
    }

    // Returns the offset after the zero byte, where the next name starts: "ID" at 403 has its zero
    // at 405, so the result is 406. An empty name is accepted, but one with no zero before the
    // header's end is damage.
    qint64 readName(qint64 offset, QByteArray& name) const {
        const qint64 end = table_.header_.headerSize;
        for (qint64 last = offset; last < end; ++last) {
            if (bytes_.byte(last, u"имена полей") != 0) continue;
            const uchar* text = bytes_.at(offset, last - offset, u"имена полей");
            name = QByteArray(reinterpret_cast<const char*>(text), last - offset);
            return last + 1;
        }
        bytes_.fail(QStringLiteral("имена полей"));
    }

    // The records of each block of the chain up to its last record; what follows in a block,
    // and blocks left out of the chain, hold deleted records.
    void readRecords() {
        const Header& header = table_.header_;
        table_.records_.reserve(size_t(header.recordCount));
        // A block number seen twice means the chain loops, which would otherwise never end.
        std::set<int> visited;
        // Blocks are numbered from 1 and 0 ends the chain, so a table whose first block is 0 has
        // no records.
        for (int block = header.firstBlock; block != 0;) {
            if (block > header.fileBlocks || !visited.insert(block).second)
                bytes_.fail(QStringLiteral("цепочка блоков"));
            block = readBlock(block);
        }
        if (qint64(table_.records_.size()) != header.recordCount)
            bytes_.fail(QStringLiteral("число записей не совпадает с заголовком"));
    }

    // Reads the records of one block; the number of the next. The block itself may end with
    // the file, as the last one of a table copied short often does, as long as its records do
    // not.
    int readBlock(int block) {
        const Header& header = table_.header_;
        // Block 1 follows the header directly. With a header of 2048 bytes and blocks of 4096,
        // block 3 starts at 2048 + 2 * 4096 = 10240.
        const qint64 start = header.headerSize + qint64(block - 1) * header.blockSize;
        const uchar* data = bytes_.at(start, kBlockHeader, u"блок данных за концом файла");
        const int next = qFromLittleEndian<quint16>(data);
        // The offset of the last record, not a count, measured from the end of the block header.
        // It is signed because a negative value marks a block without records; the largest valid
        // offset, in a 32 KB block, still fits.
        const int lastRecord = qFromLittleEndian<qint16>(data + 4);
        if (lastRecord < 0) return next;
        // The last record must start on a record boundary and end within the block. With records
        // of 100 bytes, 300 passes and means four records, at 0, 100, 200 and 300; 350 is damage.
        if (lastRecord % header.recordSize != 0 ||
            lastRecord + header.recordSize > header.blockSize - kBlockHeader)
            bytes_.fail(QStringLiteral("блок данных %1").arg(block));
        // Called only for its check: readRecord works on a bare pointer and tests no bounds
        // itself. In the example above 6 + 300 + 100 = 406 bytes must be in the file, even if the
        // block is larger.
        bytes_.at(start, kBlockHeader + lastRecord + header.recordSize, u"записи за концом файла");
        for (qint64 offset = 0; offset <= lastRecord; offset += header.recordSize)
            table_.records_.push_back(readRecord(data + kBlockHeader + offset));
        return next;
    }

    Record readRecord(const uchar* data) {
        Record record;
        record.reserve(table_.fields_.size());
        // Goes by reference, as noteLostValue finds the field's index from its address inside
        // table_.fields_.
        for (const FieldInfo& field : table_.fields_) {
            FieldValue value = fieldValue(field, data, blobs_);
            if (!value.problem.isEmpty()) noteLostValue(field, value.problem);
            record.push_back(std::move(value.value));
            data += field.width();
        }
        return record;
    }

    void noteLostValue(const FieldInfo& field, const QString& problem) {
        // The record being read joins the list only once it is complete, so its number, counted
        // from 1, is one more than the present size.
        const size_t number = table_.records_.size() + 1;
        const qsizetype index = &field - table_.fields_.data();
        table_.notes_ << QStringLiteral(
                             "Таблица «%1», запись %2, поле «%3»: %4; значение "
                             "оставлено пустым")
                             .arg(bytes_.file())
                             .arg(number)
                             .arg(QString::fromLatin1(fieldNames_[size_t(index)]), problem);
    }

    // The names and texts, held as their bytes until now, in the code page that fits them.
    void decodeTexts() {
        // The page must be settled before any text is replaced, because choosing it looks at the
        // raw bytes in the records.
        const platform::CodePage page = textCodePage();
        table_.textCodePage_ = page;
        for (size_t i = 0; i < table_.fields_.size(); ++i)
            table_.fields_[i].name = platform::decodeBytes(page, fieldNames_[i]);
        const std::vector<size_t> texts = textFields();
        for (Record& record : table_.records_)
            for (const size_t field : texts)
                if (!record[field].isNull())
                    record[field] = platform::decodeBytes(page, bytesOf(record[field]));
    }

    std::vector<size_t> textFields() const {
        std::vector<size_t> texts;
        for (size_t i = 0; i < table_.fields_.size(); ++i)
            if (isText(table_.fields_[i].type)) texts.push_back(i);
        return texts;
    }

    // The names and the texts of the first records, enough to tell a code page by.
    std::vector<QByteArrayView> sampleTexts() const {
        // The views point into fieldNames_ and the records without copying, so neither may change
        // while they are in use.
        std::vector<QByteArrayView> texts(fieldNames_.begin(), fieldNames_.end());
        const std::vector<size_t> fields = textFields();
        qsizetype bytes = 0;
        for (const Record& record : table_.records_) {
            for (const size_t field : fields) {
                if (record[field].isNull()) continue;
                texts.push_back(bytesOf(record[field]));
                bytes += texts.back().size();
            }
            // Tested after a whole record, so the sample can exceed the limit by part of one. The
            // names do not count towards it.
            if (bytes >= kSampledTextBytes) break;
        }
        return texts;
    }

    platform::CodePage textCodePage() {
        // A page given by the caller settles the matter: the texts are not sampled and no note is
        // made.
        if (forcedCodePage_) return *forcedCodePage_;
        const int named = table_.header_.codePage;
        const std::optional<platform::CodePage> headers = codePageNumbered(named);
        const std::optional<platform::CodePage> found = codePageOfTexts(sampleTexts(), headers);
        // Nothing beyond ASCII was found, so the texts read the same in each candidate page; the
        // header's page is kept if it is known.
        if (!found) return headers.value_or(platform::CodePage::Cp1252);
        // A header number that codePageNumbered does not know also differs from the page found and
        // gets a note; 0, meaning no page named, does not. With 1252 in the header and texts that
        // score best in 1251, the texts are read in 1251 and the note tells both numbers.
        if (named != 0 && found != headers)
            table_.notes_ << QStringLiteral(
                                 "В заголовке таблицы «%1» указана кодовая страница %2, "
                                 "а её тексты записаны в кодовой странице %3: они "
                                 "прочитаны в ней")
                                 .arg(bytes_.file())
                                 .arg(named)
                                 .arg(numberOf(*found));
        return *found;
    }

    CheckedBytes bytes_;
    BlobFile blobs_;
    std::optional<platform::CodePage> forcedCodePage_;
    // The undecoded names, in the same order as table_.fields_, whose own names stay empty until
    // decodeTexts.
    std::vector<QByteArray> fieldNames_;
    Table table_;
};

Table Table::read(const QString& path, std::optional<platform::CodePage> textCodePage) {
    const QByteArray table = readFile(path);
    const QString blobPath = companionFile(path, QStringLiteral(".MB"));
    // An absent .MB file arrives as empty bytes, along with the name it would have had.
    return TableParser(path, table, blobPath, readCompanion(blobPath), textCodePage).parse();
}

Table Table::parse(const QString& name, const QByteArray& table, const QByteArray& blobs,
                   std::optional<platform::CodePage> textCodePage) {
    // The name is only built from the table's, without a search of the folder.
    const QString blobPath =
        QFileInfo(name).dir().filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".MB"));
    return TableParser(name, table, blobPath, blobs, textCodePage).parse();
}

// When several names differ only in case, the first field wins.
int Table::fieldIndex(const QString& name) const {
    for (int i = 0; i < int(fields_.size()); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool isParadoxTable(const QString& path) {
    const std::optional<QByteArray> head = platform::readRegularFile(path, at::fixedEnd);
    return head && looksLikeTable(CheckedBytes(path, *head));
}

}  // namespace store::paradox
