#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include "command_line/bank_commands.h"
#include "data_root.h"
#include "question_bank/bank_tables.h"
#include "question_bank/html_text.h"
#include "question_bank/moodle_xml.h"
#include "store/graphic.h"
#include "store/layout.h"
#include "test_folder.h"
#include "test_main.h"

using namespace Qt::StringLiterals;
using bank::Format;

Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<bank::Format>)

namespace {

QString fixture(const QString& name) { return testsupport::fixtureFile(u"banks/"_s + name); }

// The test's questions as lines "number|text|answer=points;..." in key order, with "[picture
// W×H]" after the text of a question that has one.
QStringList contents(const TestFolder& test) {
    const auto qids = test.column(u"Question.db"_s, u"Qid"_s);
    const auto numbers = test.column(u"Question.db"_s, u"Number"_s);
    const auto texts = test.column(u"Question.db"_s, u"Text"_s);
    const auto pictures = test.column(u"Question.db"_s, u"Pict"_s);
    const auto owners = test.column(u"Answer.db"_s, u"Qid"_s);
    const auto answers = test.column(u"Answer.db"_s, u"Text"_s);
    const auto values = test.column(u"Answer.db"_s, u"Value"_s);
    QStringList lines;
    for (size_t i = 0; i < qids.size(); ++i) {
        QString line = numbers[i].toString() + u'|' + texts[i].toString();
        if (!pictures[i].isNull()) {
            const QImage picture = store::pictureOf(pictures[i].toByteArray());
            line += u" [picture %1×%2]"_s.arg(picture.width()).arg(picture.height());
        }
        QStringList choices;
        for (size_t k = 0; k < owners.size(); ++k)
            if (owners[k] == qids[i])
                choices << answers[k].toString() + u'=' + values[k].toString();
        lines << line + u'|' + choices.join(u';');
    }
    return lines;
}

QStringList skippedLines(const bank::ImportResult& result) {
    QStringList lines;
    for (const bank::Skipped& skipped : result.skipped)
        lines << QString::number(skipped.line) + u": "_s + skipped.reason;
    return lines;
}

QString errorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const platform::Error& error) {
        return error.text();
    }
    return {};
}

struct CommandRun {
    int code;
    QString out;
    QString err;
};

CommandRun runCommand(int (*command)(const QStringList&, shell::CommandOutput&),
                      const QStringList& arguments) {
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    shell::CommandOutput output{outStream, errStream};
    const int code = command(arguments, output);
    return {code, out, err};
}

}  // namespace

class BankTest : public QObject {
    Q_OBJECT

    std::optional<testsupport::TemporaryDataRoot> root_;

  private Q_SLOTS:
    void init() { root_.emplace(); }
    void cleanup() { root_.reset(); }

    // Each format's cases: what is imported with which numbers and points, what is skipped at
    // which line and why. The test holds a question numbered 5 already, so the file's numbers
    // start at 6.
    void importsWhatFits_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<std::optional<int>>("points");
        QTest::addColumn<QStringList>("imported");
        QTest::addColumn<QStringList>("skipped");
        const QString before = u"5|Старый вопрос|Да=1"_s;
        QTest::newRow("real-world Moodle XML")
            << u"real_world.xml"_s << std::optional<int>()
            << QStringList{before,
                           u"6|Чему равна сумма углов треугольника? [picture 3×2]|180°=2;90°=0;"
                           "360°=-1"_s,
                           u"6|У равнобедренного треугольника две стороны равны.|Верно=1;"
                           "Неверно=0"_s,
                           u"7|Диаметр окружности равен 10 см. Чему равен радиус?|5 см=1;50 мм=1;"
                           "20 см=-1"_s}
            << QStringList{u"91: вопросы вида «shortanswer» не импортируются"_s};
        QTest::newRow("real-world Moodle XML, 3 points")
            << u"real_world.xml"_s << std::optional<int>(3)
            << QStringList{before,
                           u"6|Чему равна сумма углов треугольника? [picture 3×2]|180°=3;90°=0;"
                           "360°=-1"_s,
                           u"6|У равнобедренного треугольника две стороны равны.|Верно=3;"
                           "Неверно=0"_s,
                           u"7|Диаметр окружности равен 10 см. Чему равен радиус?|5 см=2;50 мм=2;"
                           "20 см=-3"_s}
            << QStringList{u"91: вопросы вида «shortanswer» не импортируются"_s};
        // No category: a number of its own; an empty category keeps its number; a category met
        // again brings its questions back to its number.
        QTest::newRow("Moodle XML cases")
            << u"moodle_cases.xml"_s << std::optional<int>()
            << QStringList{before, u"6|Что выведет print(1 < 2)?|True=3;False=-2;Ошибка=1"_s,
                           u"7|Столица Франции?|Париж=1;Лион=0"_s,
                           u"7|Земля круглая|Верно=2;Неверно=0"_s}
            << QStringList{u"18: вопросы вида «essay» не импортируются"_s,
                           u"21: вариантов ответа больше 8"_s,
                           u"33: текст вопроса длиннее 255 символов"_s,
                           u"37: рисунок не читается"_s,
                           u"49: балл вопроса вне пределов от 0 до 1000000"_s};
        QTest::newRow("GIFT cases")
            << u"gift_cases.gift"_s << std::optional<int>()
            << QStringList{before,
                           u"6|Столица России?|Москва=1;Санкт-Петербург=-1;Казань=0"_s,
                           u"7|Сколько будет 2 + 2 = ?|4=1;5=0;четыре=1"_s,
                           u"7|Солнце — звезда.|Верно=1;Неверно=0"_s,
                           u"7|Фигурные скобки { и } и двоеточие:|да=1;нет=0"_s,
                           u"7|Кошка _____ на диване.|сидит=0;лежит=1"_s}
            << QStringList{u"20: вопросы с кратким ответом не импортируются"_s,
                           u"22: вопросы на соответствие не импортируются"_s,
                           u"24: вопросы с числовым ответом не импортируются"_s,
                           u"26: вопросы-эссе не импортируются"_s,
                           u"28: описание без вопроса не импортируется"_s};
        QTest::newRow("GIFT cases, 4 points")
            << u"gift_cases.gift"_s << std::optional<int>(4)
            << QStringList{before,
                           u"6|Столица России?|Москва=4;Санкт-Петербург=-2;Казань=0"_s,
                           u"7|Сколько будет 2 + 2 = ?|4=2;5=0;четыре=4"_s,
                           u"7|Солнце — звезда.|Верно=4;Неверно=0"_s,
                           u"7|Фигурные скобки { и } и двоеточие:|да=4;нет=0"_s,
                           u"7|Кошка _____ на диване.|сидит=0;лежит=4"_s}
            << QStringList{u"20: вопросы с кратким ответом не импортируются"_s,
                           u"22: вопросы на соответствие не импортируются"_s,
                           u"24: вопросы с числовым ответом не импортируются"_s,
                           u"26: вопросы-эссе не импортируются"_s,
                           u"28: описание без вопроса не импортируется"_s};
        QTest::newRow("Aiken cases")
            << u"aiken_cases.txt"_s << std::optional<int>(5)
            << QStringList{before,
                           u"6|Какой газ преобладает в атмосфере Земли?|Кислород=0;Азот=5;"
                           "Углекислый газ=0"_s,
                           u"7|Сколько планет в Солнечной системе?|7=0;8=5;9=0"_s}
            << QStringList{u"13: вариантов ответа больше 8"_s};
        QTest::newRow("Aiken in the Windows Cyrillic code page")
            << u"aiken_cp1251.txt"_s << std::optional<int>(5)
            << QStringList{before,
                           u"6|Какой газ преобладает в атмосфере Земли?|Кислород=0;Азот=5;"
                           "Углекислый газ=0"_s,
                           u"7|Сколько планет в Солнечной системе?|7=0;8=5;9=0"_s}
            << QStringList{u"13: вариантов ответа больше 8"_s};
    }

    void importsWhatFits() {
        QFETCH(QString, file);
        QFETCH(std::optional<int>, points);
        QFETCH(QStringList, imported);
        QFETCH(QStringList, skipped);
        TestFolder test(u"Тест"_s);
        test.addAnswer(test.addQuestion(5, u"Старый вопрос"_s), u"Да"_s, 1);
        const bank::ImportResult result =
            bank::importFile(fixture(file), store::testFolder(test.name()), std::nullopt, points);
        QCOMPARE(contents(test), imported);
        QCOMPARE(skippedLines(result), skipped);
        QCOMPARE(result.imported, int(imported.size()) - 1);
    }

    // A file that cannot be read whole leaves the test as it was and names the place.
    void brokenFileWritesNothing_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        QTest::newRow("Moodle XML") << u"broken.xml"_s
                                    << u"Строка 8: нарушена разметка XML (столбец 59). Ничего не "
                                       "импортировано."_s;
        QTest::newRow("GIFT") << u"broken.gift"_s
                              << u"Строка 3: нет закрывающей скобки «}». Ничего не "
                                 "импортировано."_s;
        QTest::newRow("Aiken") << u"broken_aiken.txt"_s
                               << u"Строка 9: в строке «ANSWER:» указан вариант D, которого "
                                  "нет. Ничего не импортировано."_s;
    }

    void brokenFileWritesNothing() {
        QFETCH(QString, file);
        QFETCH(QString, error);
        TestFolder test(u"Тест"_s);
        test.addAnswer(test.addQuestion(1, u"Старый вопрос"_s), u"Да"_s, 1);
        const QStringList before = contents(test);
        QCOMPARE(errorOf([&] {
                     bank::importFile(fixture(file), store::testFolder(test.name()), std::nullopt,
                                      std::nullopt);
                 }),
                 error);
        QCOMPARE(contents(test), before);
    }

    // A large file is read in parts side by side: numbers and skipped lines are those of the
    // whole file. A question tag inside character data may cut a part badly: the file is then
    // read whole, with the same result. A fault is named at its line, and nothing is kept.
    void largeFileIsReadInParts() {
        const auto bankOf = [](const QString& inText) -> QString {
            QString xml = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n"_s;
            for (int i = 0; i < 1200; ++i) {
                if (i % 400 == 0)
                    xml +=
                        u"<question type=\"category\"><category><text>К%1</text></category>"
                        "</question>\n"_s.arg(i / 400);
                if (i == 1100) xml += u"<question type=\"essay\"></question>\n"_s;
                xml +=
                    u"<question type=\"multichoice\"><questiontext><text><![CDATA[<p>В%1 "
                    "%2</p>]]></text></questiontext>\n<answer fraction=\"100\"><text>Да"
                    "</text></answer></question>\n"_s.arg(i)
                        .arg(inText);
            }
            xml += u"</quiz>\n"_s;
            return xml;
        };
        for (const QString& inText : {u"</question>"_s, u"<question type=\"x\">"_s}) {
            const QString xml = bankOf(inText);
            const qsizetype essayLine = xml.left(xml.indexOf(u"essay"_s)).count(u'\n') + 1;
            QVERIFY(bank::moodleXmlCuts(xml.toUtf8(), 16 * 1024).size() > 5);
            root_->writeFile(u"big.xml"_s, xml.toUtf8());
            TestFolder test(u"Тест"_s);
            const bank::ImportResult result =
                bank::importFile(root_->file(u"big.xml"_s), store::testFolder(test.name()),
                                 std::nullopt, std::nullopt);
            QCOMPARE(result.imported, 1200);
            QCOMPARE(skippedLines(result),
                     QStringList{QString::number(essayLine) +
                                 u": вопросы вида «essay» не импортируются"_s});
            const auto numbers = test.column(u"Question.db"_s, u"Number"_s);
            QCOMPARE(numbers.front().toInt(), 1);
            QCOMPARE(numbers[400].toInt(), 2);
            QCOMPARE(numbers.back().toInt(), 3);
            QCOMPARE(test.column(u"Question.db"_s, u"Text"_s)[1199].toString(), u"В1199"_s);
            QDir(test.name()).removeRecursively();
        }

        QString xml = bankOf(u"</question>"_s);
        const int line = int(xml.left(xml.indexOf(u"В1000 "_s)).count(u'\n')) + 1;
        xml.replace(u"В1000 "_s, u"В1000 ]]></text></question>"_s);
        root_->writeFile(u"big.xml"_s, xml.toUtf8());
        TestFolder other(u"Другой"_s);
        const QString error = errorOf([&] {
            bank::importFile(root_->file(u"big.xml"_s), store::testFolder(other.name()),
                             std::nullopt, std::nullopt);
        });
        QVERIFY2(error.startsWith(u"Строка %1: "_s.arg(line)), qPrintable(error));
        QVERIFY(other.column(u"Question.db"_s, u"Qid"_s).empty());
    }

    // Export then import into an empty test: the same questions, numbers, answers, points and
    // pictures; a share the format cannot hold is snapped and told, so is the left-out limit.
    void moodleXmlRoundTrip() {
        TestFolder test(u"Тест"_s);
        const int first =
            test.addQuestion(1, u"Первый <вопрос> & \"кавычки\""_s, 30, storedPicture(4, 3));
        test.addAnswer(first, u"Да"_s, 3);
        test.addAnswer(first, u"Нет"_s, -2);
        test.addAnswer(first, u"Не знаю"_s, 0);
        const int second = test.addQuestion(1, u"Второй"_s);
        test.addAnswer(second, u"Три из семи"_s, 3);
        test.addAnswer(second, u"Всё"_s, 7);
        test.addAnswer(test.addQuestion(4, u"Четвёртый"_s), u"Один"_s, 1);
        const QString file = root_->file(u"out.xml"_s);
        const bank::ExportResult exported =
            bank::exportTest(store::testFolder(test.name()), file, Format::MoodleXml);
        QCOMPARE(exported.exported, 3);
        QCOMPARE(exported.notes,
                 (QStringList{u"Номер 1, вопрос «Второй»: вариант «Три из семи» — 3 из 7 баллов "
                              "(42.85714 %) записан как 40 %"_s,
                              u"Время на ответ в формат вопросов не входит и не выгружено "
                              "(вопросов с ограничением времени: 1)"_s}));

        TestFolder copy(u"Копия"_s);
        bank::importFile(file, store::testFolder(copy.name()), std::nullopt, std::nullopt);
        QStringList expected = contents(test);
        QCOMPARE(contents(copy), expected);
        QCOMPARE(store::pictureOf(copy.column(u"Question.db"_s, u"Pict"_s)[0].toByteArray())
                     .convertToFormat(QImage::Format_RGB32),
                 store::pictureOf(storedPicture(4, 3)).convertToFormat(QImage::Format_RGB32));
    }

    // Numbers too large to keep as categories close up, and the export says so.
    void hugeNumbersCloseUp() {
        TestFolder test(u"Тест"_s);
        test.addAnswer(test.addQuestion(2000000000, u"Последний"_s), u"Да"_s, 1);
        test.addAnswer(test.addQuestion(7, u"Седьмой"_s), u"Да"_s, 1);
        const QString file = root_->file(u"out.xml"_s);
        QCOMPARE(bank::exportTest(store::testFolder(test.name()), file, Format::MoodleXml).notes,
                 QStringList{u"Номера вопросов доходят до чисел больше 10000: в файле они идут "
                             "по порядку без пропусков"_s});
        TestFolder copy(u"Копия"_s);
        bank::importFile(file, store::testFolder(copy.name()), std::nullopt, std::nullopt);
        QCOMPARE(contents(copy), (QStringList{u"1|Седьмой|Да=1"_s, u"2|Последний|Да=1"_s}));
    }

    // GIFT has no scale: with the points of a full answer given, its questions come back the
    // same; the picture it cannot carry is told.
    void giftRoundTrip() {
        TestFolder test(u"Тест"_s);
        const int first = test.addQuestion(2, u"Знаки ~ = # { } : на месте?"_s, std::nullopt,
                                           storedPicture(2, 2));
        test.addAnswer(first, u"Да: все"_s, 4);
        test.addAnswer(first, u"Часть"_s, 1);
        test.addAnswer(first, u"Нет"_s, -2);
        const int second = test.addQuestion(3, u"Оба верны"_s);
        test.addAnswer(second, u"А"_s, 4);
        test.addAnswer(second, u"Б"_s, 4);
        const QString file = root_->file(u"out.gift"_s);
        const bank::ExportResult exported =
            bank::exportTest(store::testFolder(test.name()), file, Format::Gift);
        QCOMPARE(exported.notes, QStringList{u"Номер 2, вопрос «Знаки ~ = # { } : на месте?»: "
                                             "картинку этот формат не хранит, она не выгружена"_s});
        TestFolder copy(u"Копия"_s);
        bank::importFile(file, store::testFolder(copy.name()), std::nullopt, 4);
        QStringList expected = contents(test);
        expected[0].remove(u" [picture 2×2]"_s);
        QCOMPARE(contents(copy), expected);
    }

    void formatFromExtensionOrShape_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<std::optional<Format>>("format");
        const QByteArray aiken = "Вопрос?\nA. да\nB. нет\nANSWER: A\n";
        const QByteArray gift = "Вопрос? {=да ~нет}\n";
        QTest::newRow(".xml") << u"a.xml"_s << QByteArray("<quiz/>")
                              << std::optional(Format::MoodleXml);
        QTest::newRow(".gift") << u"a.gift"_s << gift << std::optional(Format::Gift);
        QTest::newRow(".txt with GIFT") << u"a.txt"_s << gift << std::optional(Format::Gift);
        QTest::newRow(".txt with Aiken") << u"a.txt"_s << aiken << std::optional(Format::Aiken);
        QTest::newRow("no extension, Aiken") << u"a"_s << aiken << std::optional(Format::Aiken);
        QTest::newRow("no extension, XML")
            << u"a"_s << QByteArray("\n<?xml version=\"1.0\"?><quiz/>")
            << std::optional(Format::MoodleXml);
        QTest::newRow("unknown") << u"a.doc"_s << gift << std::optional<Format>();
    }

    void formatFromExtensionOrShape() {
        QFETCH(QString, path);
        QFETCH(QByteArray, content);
        QFETCH(std::optional<Format>, format);
        QCOMPARE(bank::formatOf(path, content), format);
    }

    void htmlBecomesOneLineOfText_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("paragraphs and breaks")
            << u"<p>Один</p><p>два<br/>три</p>"_s << u"Один два три"_s;
        QTest::newRow("inline tags join")
            << u"<b>Жир</b>ный <i>и</i>&nbsp;курсив"_s << u"Жирный и курсив"_s;
        QTest::newRow("references") << u"a &lt; b &amp;&amp; c &#8805; d &#x41; &laquo;x&raquo;"_s
                                    << u"a < b && c ≥ d A «x»"_s;
        QTest::newRow("reference beyond the basic plane")
            << u"&#x1F600;&#1;"_s << QString::fromUcs4(U"\U0001F600\u0001");
        QTest::newRow("unknown reference kept") << u"&unknown; &"_s << u"&unknown; &"_s;
        QTest::newRow("script and style dropped")
            << u"<style>p{}</style>Текст<script>alert(1)</script>"_s << u"Текст"_s;
        QTest::newRow("white space") << u"\n  много \t\r\n  пробелов  "_s << u"много пробелов"_s;
    }

    void htmlBecomesOneLineOfText() {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(bank::plainTextOfHtml(html), text);
    }

    // The commands print what the editor shows, and fail with a plain message and exit code.
    void commandsReportAndFail() {
        TestFolder test(u"Тест"_s);
        const QString folder = test.name();
        CommandRun run = runCommand(bank::importQuestionsCommand,
                                    {fixture(u"aiken_cases.txt"_s), folder, u"--points"_s, u"2"_s});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out,
                 u"Импортировано вопросов: 2. Пропущено: 1\nСтрока 13: вариантов "
                 "ответа больше 8\n"_s);
        QCOMPARE(contents(test)[0],
                 u"1|Какой газ преобладает в атмосфере Земли?|Кислород=0;"
                 "Азот=2;Углекислый газ=0"_s);

        run = runCommand(bank::exportQuestionsCommand, {folder, u"out.gift"_s});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, u"Выгружено вопросов: 2\n"_s);
        QVERIFY(QFile::exists(u"out.gift"_s));

        const struct {
            int (*command)(const QStringList&, shell::CommandOutput&);
            QStringList arguments;
            int code;
            QString err;
        } failures[] = {
            {bank::importQuestionsCommand,
             {u"out.gift"_s},
             shell::kBadArguments,
             u"Нужны два аргумента: ФАЙЛ ПАПКА\n"_s},
            {bank::importQuestionsCommand,
             {u"out.gift"_s, folder, u"--points"_s, u"0"_s},
             shell::kBadArguments,
             u"Параметр --points: нужно целое число от 1 до 1000000\n"_s},
            {bank::importQuestionsCommand,
             {u"out.gift"_s, folder, u"--format"_s, u"doc"_s},
             shell::kBadArguments,
             u"Неизвестный формат «doc»: moodle, gift или aiken\n"_s},
            {bank::importQuestionsCommand,
             {u"out.gift"_s, u"Нет такого"_s},
             shell::kCommandFailed,
             u"Папка «Нет такого» не является тестом: в ней нет таблиц вопросов и ответов\n"_s},
            {bank::importQuestionsCommand,
             {u"missing.xml"_s, folder},
             shell::kCommandFailed,
             u"Не удаётся прочитать файл «missing.xml»\n"_s},
            {bank::importQuestionsCommand,
             {fixture(u"broken.gift"_s), folder},
             shell::kCommandFailed,
             u"Строка 3: нет закрывающей скобки «}». Ничего не импортировано.\n"_s},
            {bank::exportQuestionsCommand,
             {folder, u"out.doc"_s},
             shell::kBadArguments,
             u"Формат файла «out.doc» не распознан: укажите --format moodle или gift\n"_s},
            {bank::exportQuestionsCommand,
             {folder, u"out.txt"_s, u"--format"_s, u"aiken"_s},
             shell::kCommandFailed,
             u"Выгрузка в формат Aiken не поддерживается\n"_s},
        };
        for (const auto& failure : failures) {
            run = runCommand(failure.command, failure.arguments);
            QCOMPARE(run.err, failure.err);
            QCOMPARE(run.code, failure.code);
            QVERIFY(run.out.isEmpty());
        }
        QCOMPARE(contents(test).size(), 2);
    }
};

EKZ_TEST_MAIN(BankTest)
#include "test_bank.moc"
