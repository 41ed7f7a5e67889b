#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <vector>

namespace store {

// A stored date and time ("yyyy-MM-dd HH:mm:ss") in a locale's short form, as a grid's cells
// show it. Short forms are numbers and literals, which are put together here from the stored
// digits; the locale's general formatter costs more than reading the cell does, and is kept for
// forms of other kinds. The time is shown as the clock read then, with no time zone.
class DateTimeText {
  public:
    explicit DateTimeText(const QLocale& locale = QLocale());
    // The stored text as it is when it is no valid date and time.
    QString operator()(const QString& stored) const;
    const QLocale& locale() const { return locale_; }

  private:
    enum class Part {
        Literal,
        Day,
        DayName,
        Month,
        MonthName,
        Year,
        Hour,
        Hour12,
        Minute,
        Second,
        Meridiem
    };
    struct Piece {
        Part part = Part::Literal;
        int width = 0;  // digits: 1 without a leading zero; 2 for the short year; of a name: 3
                        // for the short one, 4 for the long one
        QString text;   // of a literal; for the meridiem, the case: "AP" or "ap"
    };
    bool parse(const QString& format);
    void add(QChar letter, int count);

    QLocale locale_;
    QString format_;
    // The names, asked of the locale once: the system's locale answers each question anew.
    QStringList monthNames_[2];  // short, long; January first
    QStringList dayNames_[2];    // short, long; Monday first
    QString am_;
    QString pm_;
    std::vector<Piece> pieces_;
    bool composable_ = false;
};

}  // namespace store
