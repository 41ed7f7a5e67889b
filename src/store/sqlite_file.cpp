#include "store/sqlite_file.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "os/os.h"
#include "platform_core/collation.h"
#include "platform_core/error.h"
#include "store/table_schema.h"

namespace store::sqlite {
namespace {

// Long enough for another copy of the program to finish its post; short enough that a
// table left locked reports an error instead of freezing the window.
constexpr qint64 kBusyTimeoutUs = 10000000;
// The waits for a lock that another connection holds, then the last one again and again. The
// engine's own grow to a tenth of a second, far longer than the short transactions of programs
// sharing a file hold it.
constexpr qint64 kLockWaitsUs[] = {50, 100, 200, 500, 1000, 2000};

// The busy handler: waits once more for another connection's lock, or gives up (0) after
// about kBusyTimeoutUs, every wait before having been at most as long as this one.
int waitForLock(void*, int attempt) {
    const qint64 wait = kLockWaitsUs[std::min(size_t(attempt), std::size(kLockWaitsUs) - 1)];
    if (attempt * wait >= kBusyTimeoutUs) return 0;
    ::usleep(useconds_t(wait));
    return 1;
}

// Larger than any table of tests and results; only address space, not memory.
constexpr qint64 kMapBytes = qint64(1) << 30;
// What a start reads of a table (its schema, the first records, a few seeks) is copied; a
// connection that goes on reading pages (a run through a test's questions) maps the file.
constexpr int kPagesCopiedAtMost = 64;

// The file's header: its page size, how many pages it holds, and whether that count is kept.
constexpr int kHeaderBytes = 100;
constexpr int kPageSizeAt = 16;
constexpr int kChangeCounterAt = 24;
constexpr int kPageCountAt = 28;
constexpr int kCountValidForAt = 92;
constexpr qint64 kLargestPageSize = 65536;  // stored as 1

// The page's b-tree: a leaf of the schema's table, its cells each whole on the page. Past the
// header of the file, which changes at every write, the page changes only with the schema (or
// a rebuild of the file); its free space may hold old bytes, which only make a match rarer.
constexpr int kWriteVersionAt = 18;
constexpr int kReadVersionAt = 19;
constexpr char kWriteAheadLog = 2;  // the newest page may be in the log, not in the file
constexpr int kReservedAt = 20;
constexpr int kTextEncodingAt = 56;
constexpr int kTextEncodingBytes = 4;
constexpr unsigned char kTableLeaf = 0x0d;
constexpr int kCellCountAt = kHeaderBytes + 3;
constexpr int kCellPointersAt = kHeaderBytes + 8;
constexpr int kLeafOverhead = 35;  // a payload longer than the usable size less this overflows
constexpr char kMagic[] = "SQLite format 3";

// A variable-length integer of the file format: up to nine bytes, seven bits each but the
// ninth. False when it runs past the end.
bool readVarint(QByteArrayView bytes, qsizetype at, quint64& value) {
    constexpr int kLongest = 9;
    value = 0;
    for (int i = 0; i < kLongest; ++i) {
        if (at + i >= bytes.size()) return false;
        const quint8 byte = quint8(bytes[at + i]);
        if (i == kLongest - 1) {
            value = value << 8 | byte;
            return true;
        }
        value = value << 7 | (byte & 0x7f);
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

std::optional<QByteArray> schemaCellsOf(const QByteArray& page) {
    if (std::memcmp(page.constData(), kMagic, sizeof kMagic) != 0) return std::nullopt;
    if (page[kWriteVersionAt] == kWriteAheadLog || page[kReadVersionAt] == kWriteAheadLog)
        return std::nullopt;
    const qsizetype usable = page.size() - quint8(page[kReservedAt]);
    if (usable <= kCellPointersAt || quint8(page[kHeaderBytes]) != kTableLeaf) return std::nullopt;
    const quint32 cells = qFromBigEndian<quint16>(page.constData() + kCellCountAt);
    if (cells == 0 || kCellPointersAt + 2 * qsizetype(cells) > usable) return std::nullopt;
    const QByteArrayView area(page.constData(), usable);
    for (quint32 cell = 0; cell < cells; ++cell) {
        const quint32 at = qFromBigEndian<quint16>(page.constData() + kCellPointersAt + 2 * cell);
        quint64 payload = 0;
        if (!readVarint(area, at, payload) || payload > quint64(usable - kLeafOverhead))
            return std::nullopt;
    }
    return page.mid(kTextEncodingAt, kTextEncodingBytes) + area.sliced(kHeaderBytes).toByteArray();
}

QString describe(int code, const QString& path, const char* engineMessage) {
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("Таблица «%1» занята другой программой").arg(path);
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_FORMAT:
            return QStringLiteral("Файл «%1» повреждён или не является таблицей программы")
                .arg(path);
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return QStringLiteral("Таблицу «%1» нельзя изменить: нет прав на запись").arg(path);
        case SQLITE_CANTOPEN:
            return QStringLiteral("Не удаётся открыть таблицу «%1»").arg(path);
        case SQLITE_FULL:
            return QStringLiteral("Нет места на диске для таблицы «%1»").arg(path);
        case SQLITE_IOERR:
            return QStringLiteral("Ошибка чтения или записи таблицы «%1»").arg(path);
        default:
            break;
    }
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
        return QStringLiteral("В таблице «%1» уже есть запись с таким ключом").arg(path);
    return QStringLiteral("Ошибка таблицы «%1»: %2").arg(path, QString::fromUtf8(engineMessage));
}

QString folderOf(const QString& file) {
    const QString folder = QFileInfo(file).path();
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

int compareNames(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return platform::compareNames(QByteArrayView(static_cast<const char*>(a), lengthA),
                                  QByteArrayView(static_cast<const char*>(b), lengthB));
}

// The connection's database becomes a copy of the bytes, which the engine owns and frees, also
// when it refuses them.
int deserialize(sqlite3* db, const QByteArray& bytes) {
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(bytes.size())));
    if (!copy) return SQLITE_NOMEM;
    std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
    return sqlite3_deserialize(db, "main", copy, bytes.size(), bytes.size(),
                               SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
}

}  // namespace

void addNameCollation(sqlite3* db) {
    sqlite3_create_collation_v2(db, kNameCollation, SQLITE_UTF8, nullptr, compareNames, nullptr);
}

QString quoted(const QString& identifier) {
    QString text = identifier;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// --- Statement -----------------------------------------------------------------------------

class Statement final : public store::Statement {
  public:
    Statement(const Connection& connection, sqlite3_stmt* statement)
        : connection_(connection), statement_(statement) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() override { sqlite3_finalize(statement_); }

    void bind(int index, const QVariant& value) override;
    void bind(int index, qint64 value) override {
        const int code = sqlite3_bind_int64(statement_, index, value);
        if (code != SQLITE_OK) connection_.fail(code);
    }
    bool next() override {
        const int code = sqlite3_step(statement_);
        if (code == SQLITE_ROW) return true;
        if (code == SQLITE_DONE) return false;
        connection_.fail(code);
    }
    void reset() override {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    QVariant value(int column) const override;
    bool wholeNumber(int column, std::optional<qint64>& number) const override;
    qint64 integer(int column) const override { return sqlite3_column_int64(statement_, column); }
    QString text(int column) const override {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(statement_, column));
    }
    bool busy() const { return sqlite3_stmt_busy(statement_) != 0; }

  private:
    const Connection& connection_;
    sqlite3_stmt* statement_;
};

void Statement::bind(int index, const QVariant& value) {
    int code = SQLITE_OK;
    switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            code = sqlite3_bind_null(statement_, index);
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            code = sqlite3_bind_blob64(statement_, index, bytes.constData(),
                                       sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QString: {
            const QByteArray text = value.toString().toUtf8();
            code = sqlite3_bind_text64(statement_, index, text.constData(),
                                       sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case QMetaType::Double:
            code = sqlite3_bind_double(statement_, index, value.toDouble());
            break;
        default:
            code = value.isNull() ? sqlite3_bind_null(statement_, index)
                                  : sqlite3_bind_int64(statement_, index, value.toLongLong());
    }
    if (code != SQLITE_OK) connection_.fail(code);
}

QVariant Statement::value(int column) const {
    // The column is looked up once; a connection serves one thread, so reading its value needs
    // no lock.
    sqlite3_value* stored = sqlite3_column_value(statement_, column);
    switch (sqlite3_value_type(stored)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_value_int64(stored)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_value_double(stored));
        case SQLITE_TEXT:
            return QVariant(text(column));
        case SQLITE_BLOB: {
            const void* bytes = sqlite3_column_blob(statement_, column);
            return QVariant(QByteArray(static_cast<const char*>(bytes),
                                       sqlite3_column_bytes(statement_, column)));
        }
        default:
            return QVariant();
    }
}

bool Statement::wholeNumber(int column, std::optional<qint64>& number) const {
    sqlite3_value* stored = sqlite3_column_value(statement_, column);
    switch (sqlite3_value_type(stored)) {
        case SQLITE_INTEGER:
            number = sqlite3_value_int64(stored);
            return true;
        case SQLITE_NULL:
            number.reset();
            return true;
        default:
            return false;
    }
}

// --- Connection ----------------------------------------------------------------------------

Connection::Connection(const QString& path, Mode mode)
    : path_(path), inMemory_(mode == Mode::Memory) {
    if (inMemory_)
        openInMemory();
    else
        openFile(mode);
    try {
        configure();
    } catch (...) {
        close();
        throw;
    }
}

void Connection::openFile(Mode mode) {
    // Each connection is used by one thread only, so it needs no lock of its own.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == Mode::Create) flags |= SQLITE_OPEN_CREATE;
    const int code = sqlite3_open_v2(QFile::encodeName(path_).constData(), &db_, flags, nullptr);
    if (code != SQLITE_OK) failOpening(code);
}

void Connection::openInMemory() {
    QFile file(path_);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (bytes.isEmpty()) failOpening(SQLITE_CANTOPEN);
    int code =
        sqlite3_open_v2(":memory:", &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code == SQLITE_OK) code = deserialize(db_, bytes);
    if (code != SQLITE_OK) failOpening(code);
}

void Connection::failOpening(int code) {
    const QString text = describe(code, path_, db_ ? sqlite3_errmsg(db_) : "");
    sqlite3_close(db_);
    db_ = nullptr;
    throw platform::EDatabaseError(text);
}

Connection::~Connection() { close(); }

void Connection::close() noexcept {
    statements_.clear();
    sqlite3_close(db_);
    db_ = nullptr;
}

void Connection::configure() {
    sqlite3_extended_result_codes(db_, 1);
    addNameCollation(db_);
    sqlite3_busy_handler(db_, waitForLock, nullptr);
}

// Pages are read in place from the mapped file: a scan copies and allocates no page, and a
// grid that reads the same pages again at every filter and order finds them at once. A read of
// a few pages copies them sooner than it maps the file. Not on a network share, where a read
// error on a mapped page kills the process instead of failing the read.
void Connection::expectManyPages() {
    if (std::exchange(mapped_, true)) return;
    if (!os::onNetworkFileSystem(path_)) run(QStringLiteral("PRAGMA mmap_size=%1").arg(kMapBytes));
}

bool Connection::readOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

qint64 Connection::lastInsertRowid() const { return sqlite3_last_insert_rowid(db_); }

int Connection::changes() const { return sqlite3_changes(db_); }

// The file's data version moves when another connection commits; the total of the rows this
// connection changed moves with its own changes.
std::optional<store::Connection::ChangeStamp> Connection::changeStamp() {
    store::Query version = query(QStringLiteral("PRAGMA data_version"));
    if (!version.next()) return std::nullopt;
    return ChangeStamp{version.integer(0), sqlite3_total_changes64(db_)};
}

void Connection::mapAfterManyReads() {
    int pagesRead = 0;
    int unused = 0;
    sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_MISS, &pagesRead, &unused, 0);
    if (pagesRead > kPagesCopiedAtMost) expectManyPages();
}

bool Connection::isAutoIncrement(const QString& table, const QString& column) const {
    int autoIncrement = 0;
    const int code = sqlite3_table_column_metadata(db_, "main", table.toUtf8().constData(),
                                                   column.toUtf8().constData(), nullptr, nullptr,
                                                   nullptr, nullptr, &autoIncrement);
    if (code != SQLITE_OK) fail(code);
    return autoIncrement != 0;
}

// The page is read through the engine's own handle of the file, under its read lock: a writer
// of another program cannot be half-way through it. A page count that an old writer did not
// keep up to date leaves the file's own length, in whole pages.
FirstPage Connection::firstPage() const {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return {};
    sqlite3_int64 size = 0;
    unsigned char header[kHeaderBytes] = {};
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK ||
        file->pMethods->xRead(file, header, kHeaderBytes, 0) != SQLITE_OK)
        return {true, std::nullopt};
    const quint16 stored = qFromBigEndian<quint16>(header + kPageSizeAt);
    const qint64 pageSize = stored == 1 ? kLargestPageSize : stored;
    if (pageSize < kHeaderBytes) return {true, std::nullopt};
    const quint32 counted = qFromBigEndian<quint32>(header + kPageCountAt);
    const bool kept = counted != 0 && qFromBigEndian<quint32>(header + kChangeCounterAt) ==
                                          qFromBigEndian<quint32>(header + kCountValidForAt);
    const qint64 pages = kept ? qint64(counted) : (size + pageSize - 1) / pageSize;
    if (size < pages * pageSize) return {true, std::nullopt};
    QByteArray page(pageSize, Qt::Uninitialized);
    if (file->pMethods->xRead(file, page.data(), int(pageSize), 0) != SQLITE_OK) return {};
    return {false, schemaCellsOf(page)};
}

std::optional<QByteArray> Connection::changeMark() {
    // Only a read of its own: the changes of a write held open are not in the file yet.
    if (!reading_) return std::nullopt;
    run(QStringLiteral("PRAGMA data_version"));  // takes the read lock until the work ends
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return std::nullopt;
    unsigned char header[kHeaderBytes] = {};
    if (file->pMethods->xRead(file, header, kHeaderBytes, 0) != SQLITE_OK ||
        header[kWriteVersionAt] == kWriteAheadLog || header[kReadVersionAt] == kWriteAheadLog)
        return std::nullopt;
    struct stat status = {};
    if (::stat(QFile::encodeName(path_).constData(), &status) != 0) return std::nullopt;
    const qint64 identity[] = {qint64(status.st_dev), qint64(status.st_ino), qint64(status.st_size),
                               qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec)};
    QByteArray mark(reinterpret_cast<const char*>(identity), sizeof identity);
    mark.append(reinterpret_cast<const char*>(header + kChangeCounterAt), 4);
    return mark;
}

void Connection::loadSchema(const QString& table) {
    const int code = sqlite3_table_column_metadata(db_, "main", table.toUtf8().constData(), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) fail(code);
}

bool Connection::vacuumsIncrementally() {
    constexpr qint64 kIncremental = 2;
    auto pragma = query(QStringLiteral("PRAGMA auto_vacuum"));
    return pragma.next() && pragma.integer(0) == kIncremental;
}

qint64 Connection::freePageCount() {
    auto pragma = query(QStringLiteral("PRAGMA freelist_count"));
    return pragma.next() ? pragma.integer(0) : 0;
}

// A file made to keep its free pages is rebuilt once, so that it gives them back from then on.
// A rebuild renumbers the row ids of a table whose key is not its row id, under the feet of
// other readers: such a file keeps its pages.
void Connection::releaseFreeSpace(bool rowidsAreKeys) {
    if (freePageCount() == 0) return;
    requireDurableWrites();
    if (vacuumsIncrementally()) {
        run(QStringLiteral("PRAGMA incremental_vacuum"));
    } else if (rowidsAreKeys) {
        run(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
        run(QStringLiteral("VACUUM"));
    }
}

store::Query Connection::query(const QString& sql) {
    if (!mapped_) mapAfterManyReads();
    std::unique_ptr<Statement>& statement = statements_[sql];
    if (!statement) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* prepared = nullptr;
        const int code = sqlite3_prepare_v3(db_, text.constData(), int(text.size()),
                                            SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
        if (code != SQLITE_OK) {
            statements_.erase(sql);
            fail(code);
        }
        statement = std::make_unique<Statement>(*this, prepared);
    } else if (statement->busy()) {
        throw std::logic_error("a cached statement is used while it runs");
    }
    return store::Query(*statement);
}

TableSchema Connection::readSchema() { return store::readSchema(*this); }

QByteArray Connection::image() const {
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(db_, "main", &size, 0);
    if (!bytes) fail(SQLITE_NOMEM);
    const QByteArray image(reinterpret_cast<const char*>(bytes), qsizetype(size));
    sqlite3_free(bytes);
    return image;
}

bool Connection::acceptsChanges() const {
    return !readOnly() && os::isWritable(path_) && os::isWritable(folderOf(path_));
}

// Every post must survive a power cut; the rollback journal (the default) is kept because it
// needs no companion files to read a table in a read-only folder. Set at the first write, so
// that a connection that only reads spends nothing on it.
void Connection::requireDurableWrites() {
    if (durable_ || inMemory_) return;
    run(QStringLiteral("PRAGMA synchronous=FULL"));
    durable_ = true;
}

bool Connection::beginRead() {
    if (!sqlite3_get_autocommit(db_)) return false;
    run(QStringLiteral("BEGIN"));
    reading_ = true;
    return true;
}

// A read transaction left open would keep every writer of the file waiting.
// The commit's statement is kept, as a runner ends a read at every question.
void Connection::endRead() noexcept {
    reading_ = false;
    try {
        run(QStringLiteral("COMMIT"));
    } catch (...) {
        rollback();
    }
}

void Connection::beginWrite() {
    requireDurableWrites();
    run(QStringLiteral("BEGIN IMMEDIATE"));
}

void Connection::commit() { run(QStringLiteral("COMMIT")); }

void Connection::fail(int code) const {
    const QString text = describe(code, path_, sqlite3_errmsg(db_));
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE)
        throw EKeyViolation(text);
    throw platform::EDatabaseError(text);
}

void Connection::rollback() noexcept {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace store::sqlite
