/*
 * Checks how a typed record filter is parsed and then compiled into an SQL condition. The compile
 * cases send a text through store::parseFilter and store::compileFilter and compare the SQL, where
 * each value has become a question mark, with the values listed in the order of those marks. The
 * refusal cases expect platform::EDatabaseError and compare its whole message. Parsing takes just
 * the text; field names are settled at compiling, through the callback knownField.
 */
#include <QTest>

#include "platform_core/error.h"
#include "store/filter.h"
#include "test_main.h"

using namespace Qt::StringLiterals;

namespace {

// The table knows the fields Number and Text.
std::optional<QString> knownField(const QString& name) {
    // Returns the table's own spelling and not the typed one, so "number" gives "Number", the name
    // that the expected SQL holds in quotes.
    for (const QString& field : {QStringLiteral("Number"), QStringLiteral("Text")})
        if (field.compare(name, Qt::CaseInsensitive) == 0) return field;
    return std::nullopt;
}

}  // namespace

// What a condition compiles to: the user's values travel only as parameters.
class FilterTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void compilesToParameters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("parameters");
        QTest::newRow("number") << QStringLiteral("Number = 3") << QStringLiteral("\"Number\" = ?")
                                << QVariantList{3LL};
        // The minus belongs to the number, so ">=-12" splits into the operator >= and the
        // parameter -12.
        QTest::newRow("no blanks, lower case")
            << QStringLiteral("number>=-12") << QStringLiteral("\"Number\" >= ?")
            << QVariantList{-12LL};
        // The doubled quote stands for one quote within the text. The rest looks like SQL but
        // stays inside the single parameter.
        QTest::newRow("quoted text")
            << QStringLiteral("Text <> 'a'' OR 1=1 --'") << QStringLiteral("\"Text\" <> ?")
            << QVariantList{QStringLiteral("a' OR 1=1 --")};
        QTest::newRow("and binds tighter than or")
            << QStringLiteral("Number = 1 or Number = 2 and Text = \"x\"")
            << QStringLiteral("(\"Number\" = ? OR (\"Number\" = ? AND \"Text\" = ?))")
            << QVariantList{1LL, 2LL, QStringLiteral("x")};
        QTest::newRow("brackets") << QStringLiteral("(Number < 1 OR Number > 9) AND Text = 'q'")
                                  << QStringLiteral(
                                         "((\"Number\" < ? OR \"Number\" > ?) AND \"Text\" = ?)")
                                  << QVariantList{1LL, 9LL, QStringLiteral("q")};
        QTest::newRow("Cyrillic text")
            << QStringLiteral("Text = 'Ёлка'") << QStringLiteral("\"Text\" = ?")
            << QVariantList{QStringLiteral("Ёлка")};
    }
    void compilesToParameters() {
        QFETCH(QString, text);
        QFETCH(QString, sql);
        QFETCH(QVariantList, parameters);
        const store::SqlCondition condition =
            store::compileFilter(store::parseFilter(text), text, knownField);
        QCOMPARE(condition.sql, sql);
        QCOMPARE(QVariantList(condition.parameters.begin(), condition.parameters.end()),
                 parameters);
    }

    void unknownFieldIsNamed() {
        const QString text = QStringLiteral("Ball >=5");
        try {
            store::compileFilter(store::parseFilter(text), text, knownField);
            QFAIL("no error");
        } catch (const platform::EDatabaseError& error) {
            QCOMPARE(
                error.text(),
                QStringLiteral("Неверное условие отбора «Ball >=5»: в таблице нет поля «Ball»"));
        }
    }

    void refusalsSayWhy_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("why");
        QTest::newRow("letter after digits") << u"5x"_s << u"«5x» не является числом"_s;
        QTest::newRow("Arabic-Indic digit") << u"٣"_s << u"«٣» не является числом"_s;
        QTest::newRow("signed Arabic-Indic digits") << u"-٣٤"_s << u"«-٣٤» не является числом"_s;
        // Twenty nines lie beyond the largest signed 64-bit number, 9223372036854775807, so the
        // text is refused and not wrapped round.
        QTest::newRow("digits beyond 64 bits")
            << u"99999999999999999999"_s << u"слишком большое число «99999999999999999999»"_s;
    }
    void refusalsSayWhy() {
        QFETCH(QString, typed);
        QFETCH(QString, why);
        const QString text = u"Number >="_s + typed;
        try {
            store::parseFilter(text);
            QFAIL("no error");
        } catch (const platform::EDatabaseError& error) {
            // Both places are filled by one call of arg, so a percent sign within the typed text
            // could not be taken for a place of its own.
            QCOMPARE(error.text(), u"Неверное условие отбора «%1»: %2"_s.arg(text, why));
        }
    }

    void blankTextIsNoCondition() {
        QVERIFY(store::parseFilter(QStringLiteral(" \t")).empty());
        // A blank filter passes through both steps without an error and gives empty SQL.
        QVERIFY(store::compileFilter(store::parseFilter(QString()), QString(), knownField)
                    .sql.isEmpty());
    }
};

EKZ_TEST_MAIN(FilterTest)
#include "test_filter.moc"
