#include "result_server/kept_shares.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <vector>

using namespace Qt::StringLiterals;

namespace store::server {
namespace {

// The file of the shares' locks beside a keeping file, open while this program sends from
// that keeping file. Through one descriptor only: the system gives back all the locks that a
// program holds on a file as soon as it closes any descriptor of that file. Where the file
// cannot be opened or the system keeps no locks, every share is free to each program: a result
// sent twice is still stored once.
class ShareLocks {
  public:
    static ShareLocks& beside(const QString& keepingPath) {
        static ShareLocks locks;
        const QString path = keepingPath + u".locks"_s;
        if (locks.path_ != path) locks.open(path);
        return locks;
    }
    bool tryLock(qint64 byte) const {
        struct flock range = byteRange(F_WRLCK, byte);
        return ::fcntl(fd_, F_SETLK, &range) == 0 || (errno != EACCES && errno != EAGAIN);
    }
    void unlock(qint64 byte) const {
        struct flock range = byteRange(F_UNLCK, byte);
        ::fcntl(fd_, F_SETLK, &range);
    }
    bool heldByAnother(qint64 byte) const {
        struct flock range = byteRange(F_WRLCK, byte);
        return ::fcntl(fd_, F_GETLK, &range) == 0 && range.l_type != F_UNLCK;
    }

  private:
    ShareLocks() = default;
    ~ShareLocks() { close(); }
    ShareLocks(const ShareLocks&) = delete;
    ShareLocks& operator=(const ShareLocks&) = delete;

    void open(const QString& path) {
        close();
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        path_ = path;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    static struct flock byteRange(short type, qint64 byte) {
        struct flock range {};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = off_t(byte);
        range.l_len = 1;
        return range;
    }

    QString path_;
    int fd_ = -1;
};

QString tableOf(Kept kept) { return kept == Kept::Results ? u"kept"_s : u"kept_runs"_s; }

// The results' shares and the runs' take turns in the file of locks.
qint64 lockByte(Kept kept, qint64 share) { return share * 2 + (kept == Kept::Runs ? 1 : 0); }

// A share by its number, its row ids from number * size + 1 on, and the rows it holds.
struct Counted {
    qint64 number = 0;
    int rows = 0;
};

// The shares of the table that hold rows, in their order.
std::vector<Counted> sharesWithRows(sqlite::Connection& db, Kept kept, int size) {
    std::vector<Counted> shares;
    auto query = db.query(
        u"SELECT (rowid - 1) / ?, count(*) FROM %1 GROUP BY 1 ORDER BY 1"_s.arg(tableOf(kept)));
    query.bind(1, qint64(size));
    while (query.next()) shares.push_back({query.integer(0), int(query.integer(1))});
    return shares;
}

// Gives the share's lock back however the sending ends.
class LockHeld {
  public:
    LockHeld(const ShareLocks& locks, qint64 byte) : locks_(locks), byte_(byte) {}
    ~LockHeld() { locks_.unlock(byte_); }
    LockHeld(const LockHeld&) = delete;
    LockHeld& operator=(const LockHeld&) = delete;

  private:
    const ShareLocks& locks_;
    qint64 byte_;
};

}  // namespace

void sendFreeShares(sqlite::Connection& db, Kept kept, int size,
                    const std::function<void(const Share&)>& send) {
    const ShareLocks& locks = ShareLocks::beside(db.path());
    std::vector<Counted> untaken = sharesWithRows(db, kept, size);
    for (bool took = true; took && !untaken.empty();) {
        took = false;
        std::vector<qint64> heldByOthers;
        for (const Counted& share : untaken) {
            const qint64 byte = lockByte(kept, share.number);
            if (!locks.tryLock(byte)) {
                heldByOthers.push_back(share.number);
                continue;
            }
            const LockHeld held(locks, byte);
            took = true;
            send({share.number * size + 1, (share.number + 1) * size});
        }
        // Of the shares held by others, those that still hold rows: their program may have
        // ended since.
        untaken = sharesWithRows(db, kept, size);
        std::erase_if(untaken, [&](const Counted& share) {
            return std::find(heldByOthers.begin(), heldByOthers.end(), share.number) ==
                   heldByOthers.end();
        });
    }
}

int rowsWaiting(sqlite::Connection& db, Kept kept, int size) {
    const ShareLocks& locks = ShareLocks::beside(db.path());
    int waiting = 0;
    for (const Counted& share : sharesWithRows(db, kept, size))
        if (!locks.heldByAnother(lockByte(kept, share.number))) waiting += share.rows;
    return waiting;
}

}  // namespace store::server
