#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "store/table.h"

// A test folder made in the current data root with the four empty tables, filled by the test.
class TestFolder {
  public:
    explicit TestFolder(const QString& name);

    QString name() const { return name_; }
    // A question; its Qid. No limit leaves SecForAnsw empty.
    int addQuestion(int number, const QString& text, std::optional<int> seconds = std::nullopt,
                    const QByteArray& picture = {});
    void addAnswer(int qid, const QString& text, std::optional<int> value);
    void addBand(int bound, const QString& text);

    struct Result {
        QString name;
        QDateTime time;
        int ball = 0;
    };
    // The recorded results in the order they were recorded.
    std::vector<Result> results() const;

    // The stored values of one field of a table, in the table's primary order (empty values as
    // null QVariants).
    std::vector<QVariant> column(const QString& table, const QString& field) const;
    QByteArray fileBytes(const QString& table) const;
    // Stores a number in a field of the records whose key field holds the key, as another
    // program may: beyond what the table layer lets through.
    void overwrite(const QString& table, const QString& field, qint64 value,
                   const QString& keyField, qint64 key) const;

    // Makes one table anew, empty, with other fields: another program's table, or one of an
    // older layout.
    void remakeTable(const QString& table, const std::vector<store::FieldDef>& fields) const;
    // The fields of a table of another program.
    static std::vector<store::FieldDef> foreignFields();

    // The folder and its files become read-only, as on read-only media.
    void makeReadOnly() const;
    // Undoes makeReadOnly, so that the temporary data root can be removed.
    void makeWritable() const;

  private:
    QString name_;
};

// A small bitmap in the stored form of a picture field.
QByteArray storedPicture(int width, int height);
// A picture file of the given kind (by extension) below the data root; its path.
QString writePicture(const QString& fileName, int width, int height);
