#include "store/name_head.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <utility>

#include "platform_core/collation.h"
#include "store/connection.h"
#include "store/sqlite_file.h"
#include "store/visible_order.h"

namespace store {
namespace {

using sqlite::quoted;

// Past these the walk leaves the order to the whole sort: a subtree of names to sort on the
// spot, and the seeks of one walk.
constexpr int kMostNamesSorted = 512;
constexpr int kMostSeeks = 2000;

// The weight of the character at `at`, or -1 where only the collator knows it.
int weightAt(const QString& name, qsizetype at) {
    const QChar c = name.at(at);
    return c.isSurrogate() ? -1 : platform::nameLetterWeight(char32_t(c.unicode()));
}

// Names that begin alike, with the prefixes that they begin with: each prefix is made of
// characters of known weight, and all have the same weights.
class HeadWalk {
  public:
    HeadWalk(Connection& db, const QString& table, const QString& column, const Selection& visible,
             int count)
        : db_(db), visible_(visible), wanted_(count) {
        const QString where = visible.where();
        const int next = int(visible.parameters.size()) + 1;
        // The visible names, for the seeks below: the engine reads them from the column's
        // index, which it uses through this view as through the table.
        const QString names =
            QStringLiteral(
                "WITH RECURSIVE visible(name) AS NOT MATERIALIZED (SELECT %1 FROM %2%3), ")
                .arg(quoted(column), quoted(table), where);
        const QString prefix = QStringLiteral("?%1").arg(next);
        const QString length = QStringLiteral("?%1").arg(next + 1);
        const QString most = QStringLiteral("?%1").arg(next + 2);
        // The first name with the prefix, then for each character that follows the prefix in
        // some name, the first name that goes on with it: one seek each.
        followingText_ =
            names + QStringLiteral(
                        "present(name) AS (SELECT (SELECT name FROM visible WHERE name >= %1 "
                        "ORDER BY name LIMIT 1) UNION ALL SELECT CASE WHEN length(name) = %2 "
                        "THEN (SELECT name FROM visible WHERE name > %1 ORDER BY name LIMIT 1) "
                        "ELSE (SELECT v.name FROM visible v WHERE v.name >= %1 || "
                        "char(unicode(substr(present.name, %2 + 1)) + 1) ORDER BY v.name "
                        "LIMIT 1) END FROM present WHERE substr(name, 1, %2) = %1 AND "
                        "unicode(substr(name, %2 + 1)) IS NOT 1114111) "
                        "SELECT name FROM present WHERE substr(name, 1, %2) = %1 LIMIT %3")
                        .arg(prefix, length, most);
        // Every distinct name with the prefix.
        distinctText_ =
            names + QStringLiteral(
                        "named(name) AS (SELECT (SELECT name FROM visible WHERE name >= %1 "
                        "ORDER BY name LIMIT 1) UNION ALL SELECT (SELECT v.name FROM visible v "
                        "WHERE v.name > named.name ORDER BY v.name LIMIT 1) FROM named WHERE "
                        "substr(name, 1, %2) = %1) "
                        "SELECT name FROM named WHERE substr(name, 1, %2) = %1 LIMIT %3")
                        .arg(prefix, length, most);
        // The first and the last name with the prefix: all names between begin with what
        // these two share. The last is sought below the prefix's end, or anywhere for the
        // empty prefix.
        const QString end = QStringLiteral("?%1").arg(next + 1);
        const QString first =
            QStringLiteral("(SELECT name FROM visible WHERE name >= %1 ORDER BY name LIMIT 1)")
                .arg(prefix);
        endsText_ = names.chopped(2) + QStringLiteral(
                                           " SELECT %1, (SELECT name FROM visible WHERE name < %2 "
                                           "ORDER BY name DESC LIMIT 1)")
                                           .arg(first, end);
        endsOfAllText_ =
            names.chopped(2) + QStringLiteral(
                                   " SELECT %1, (SELECT name FROM visible WHERE name IS NOT "
                                   "NULL ORDER BY name DESC LIMIT 1)")
                                   .arg(first);
        const QString more = where.isEmpty() ? QString()
                                             : QStringLiteral(" AND ") +
                                                   visible.conditions.join(QStringLiteral(" AND "));
        // The conditions' parameters come after the name.
        equalText_ = QStringLiteral("SELECT rowid FROM %1 WHERE %2 = ?%3 ORDER BY rowid LIMIT ?")
                         .arg(quoted(table), quoted(column), more);
        unnamedText_ = QStringLiteral(
                           "SELECT rowid FROM %1 WHERE %2 IS NULL%3 ORDER BY rowid "
                           "LIMIT ?")
                           .arg(quoted(table), quoted(column), more);
    }

    std::optional<std::vector<qint64>> run() {
        takeUnnamed();
        if (!full() && !walk({QString()})) return std::nullopt;
        return std::move(keys_);
    }

  private:
    bool full() const { return int(keys_.size()) >= wanted_; }
    int wanting() const { return wanted_ - int(keys_.size()); }

    // The names that begin with one of the prefixes, which have the same weights. Where all
    // the names of each prefix begin alike for longer, the walk goes on from there at once.
    bool walk(const QStringList& prefixes) {
        QStringList shared;
        bool single = true;  // each prefix's names are all one name
        for (const QString& prefix : prefixes) {
            const std::optional<std::pair<QString, QString>> ends = endsOf(prefix);
            if (!ends) continue;
            single = single && ends->first == ends->second;
            shared << commonBeginning(ends->first, ends->second);
        }
        if (shared.isEmpty()) return true;
        if (single) {
            takeInOrder(shared);
            return true;
        }
        return branch(alikeBeginnings(shared, prefixes.front().size()));
    }

    // The names equal to a prefix, then those that go on, by the weight of the character after
    // the prefix.
    bool branch(const QStringList& prefixes) {
        QStringList ending;
        std::map<int, QStringList> goingOn;
        for (const QString& prefix : prefixes) {
            const std::optional<QStringList> names = firstNames(followingText_, prefix);
            if (!names) return false;
            for (const QString& name : *names) {
                if (name.size() == prefix.size()) {
                    ending << name;
                    continue;
                }
                const int weight = weightAt(name, prefix.size());
                if (weight < 0) return sortWhole(prefixes);
                goingOn[weight] << prefix + name.at(prefix.size());
            }
        }
        takeInOrder(ending);
        for (const auto& [weight, longer] : goingOn) {
            if (full()) return true;
            if (!walk(longer)) return false;
        }
        return true;
    }

    static QString commonBeginning(const QString& a, const QString& b) {
        qsizetype length = 0;
        while (length < a.size() && length < b.size() && a[length] == b[length]) ++length;
        return a.left(length);
    }

    // The beginnings cut where they stop having characters of known weight, all the same
    // weights, from `known` on, where they have.
    static QStringList alikeBeginnings(const QStringList& beginnings, qsizetype known) {
        qsizetype length = known;
        const auto alike = [&](qsizetype at) {
            const int weight =
                at < beginnings.front().size() ? weightAt(beginnings.front(), at) : -1;
            if (weight < 0) return false;
            for (const QString& beginning : beginnings)
                if (at >= beginning.size() || weightAt(beginning, at) != weight) return false;
            return true;
        };
        while (alike(length)) ++length;
        QStringList cut;
        for (const QString& beginning : beginnings) cut << beginning.left(length);
        cut.removeDuplicates();
        return cut;
    }

    // The first and the last visible name with the prefix, or nothing when none has it.
    std::optional<std::pair<QString, QString>> endsOf(const QString& prefix) {
        auto query = db_.query(prefix.isEmpty() ? endsOfAllText_ : endsText_);
        query.bindAll(visible_.parameters);
        const int next = int(visible_.parameters.size()) + 1;
        query.bind(next, QVariant(prefix));
        if (!prefix.isEmpty()) {
            QString end = prefix;
            end.back() = QChar(end.back().unicode() + 1);
            query.bind(next + 1, QVariant(end));
        }
        seeks_ += 2;
        if (!query.next() || query.value(0).isNull()) return std::nullopt;
        const QString first = query.text(0);
        if (!first.startsWith(prefix)) return std::nullopt;
        return std::pair(first, query.text(1));
    }

    // A character of unknown weight follows: the names with these prefixes come after every
    // name that the prefixes' characters put before them, and before every one they put after,
    // but among themselves only the collator orders them.
    bool sortWhole(const QStringList& prefixes) {
        QStringList names;
        for (const QString& prefix : prefixes) {
            const std::optional<QStringList> found = firstNames(distinctText_, prefix);
            if (!found || names.size() + found->size() > kMostNamesSorted) return false;
            names += *found;
        }
        takeInOrder(names);
        return true;
    }

    // Names in the order of the collation, the records of equal ones by key.
    void takeInOrder(QStringList names) {
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return platform::compareNames(a, b) < 0;
        });
        for (qsizetype first = 0; first < names.size() && !full();) {
            qsizetype end = first + 1;
            while (end < names.size() && platform::compareNames(names[first], names[end]) == 0)
                ++end;
            takeEqual(names.mid(first, end - first));
            first = end;
        }
    }

    void takeEqual(const QStringList& names) {
        std::vector<qint64> found;
        for (const QString& name : names) {
            auto query = db_.query(equalText_);
            query.bind(1, QVariant(name));
            query.bindAll(visible_.parameters, 2);
            query.bind(int(visible_.parameters.size()) + 2, qint64(wanting()));
            while (query.next()) found.push_back(query.integer(0));
        }
        std::sort(found.begin(), found.end());
        found.resize(std::min(found.size(), size_t(wanting())));
        keys_.insert(keys_.end(), found.begin(), found.end());
    }

    void takeUnnamed() {
        auto query = db_.query(unnamedText_);
        query.bindAll(visible_.parameters);
        query.bind(int(visible_.parameters.size()) + 1, qint64(wanted_));
        while (query.next()) keys_.push_back(query.integer(0));
    }

    // The names that one of the statements finds, or nothing past the seeks allowed.
    std::optional<QStringList> firstNames(const QString& text, const QString& prefix) {
        const int allowed = std::min(kMostSeeks - seeks_, kMostNamesSorted + 1);
        auto query = db_.query(text);
        query.bindAll(visible_.parameters);
        const int next = int(visible_.parameters.size()) + 1;
        query.bind(next, QVariant(prefix));
        query.bind(next + 1, qint64(prefix.size()));
        query.bind(next + 2, qint64(allowed));
        QStringList names;
        while (query.next()) names << query.text(0);
        seeks_ += int(names.size()) + 1;
        if (names.size() >= allowed) return std::nullopt;
        return names;
    }

    Connection& db_;
    const Selection& visible_;
    const int wanted_;
    QString followingText_;
    QString distinctText_;
    QString endsText_;
    QString endsOfAllText_;
    QString equalText_;
    QString unnamedText_;
    std::vector<qint64> keys_;
    int seeks_ = 0;
};

}  // namespace

std::optional<std::vector<qint64>> firstKeysByName(Connection& db, const QString& table,
                                                   const QString& column, const Selection& visible,
                                                   int count) {
    return HeadWalk(db, table, column, visible, count).run();
}

}  // namespace store
