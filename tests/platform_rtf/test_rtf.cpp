/*
 * Checks reading and writing of RTF and plain text through platform::readRtf, loadRichText,
 * writeRtf and saveRichText. The results are QTextDocuments, which helpers flatten into strings
 * for comparison: the text by paragraphs, one line of formatting for a character, or the whole
 * document run by run. Most tests are data-driven: QtTest calls the function ending in _data
 * first, then runs the test once per row, and QFETCH takes the columns by name and type. Inputs
 * are fixtures, inline RTF or temporary files, and the tests share no state, so their order does
 * not matter.
 */
#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QtTest>

#include "platform_core/error.h"
#include "platform_core/rich_text.h"
#include "platform_core/rtf_reader.h"
#include "platform_core/rtf_writer.h"
#include "test_main.h"

namespace {

QString fixture(const QString& name) { return testsupport::fixtureFile("rtf/" + name); }

// Paragraphs joined by "\n"; line breaks inside a paragraph stay U+2028.
QString textOf(const QTextDocument& document) {
    QStringList paragraphs;
    // QTextDocument::toPlainText would turn U+2028 into a newline and a no-break space into a
    // plain one; block.text() keeps both, so the rows can tell them apart.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        paragraphs << block.text();
    return paragraphs.join('\n');
}

// The effective formatting of a character and its paragraph, in one line.
QString describe(const QTextCharFormat& character, const QTextBlockFormat& paragraph,
                 const QFont& defaultFont) {
    // Family and size fall back to the document's default font, so a run that leaves them unset
    // looks the same as one that names the default explicitly.
    const QStringList families = character.property(QTextFormat::FontFamilies).toStringList();
    const qreal points =
        character.fontPointSize() > 0 ? character.fontPointSize() : defaultFont.pointSizeF();
    QStringList words = {families.isEmpty() ? defaultFont.family() : families.first(),
                         QString::number(points) + "pt"};
    if (character.fontWeight() >= QFont::DemiBold) words << "b";
    if (character.fontItalic()) words << "i";
    if (character.fontUnderline()) words << "u";
    if (character.fontStrikeOut()) words << "s";
    if (character.verticalAlignment() == QTextCharFormat::AlignSuperScript) words << "sup";
    if (character.verticalAlignment() == QTextCharFormat::AlignSubScript) words << "sub";
    // An unset colour and an explicit black would both give black here, so the property is tested
    // first: explicit black prints fg#000000, an unset colour prints nothing.
    if (character.hasProperty(QTextFormat::ForegroundBrush))
        words << "fg" + character.foreground().color().name();
    if (character.hasProperty(QTextFormat::BackgroundBrush))
        words << "bg" + character.background().color().name();
    // Left alignment is the default and adds no word.
    const Qt::Alignment alignment = paragraph.alignment();
    if (alignment & Qt::AlignHCenter) words << "center";
    if (alignment & Qt::AlignRight) words << "right";
    if (alignment & Qt::AlignJustify) words << "justify";
    const std::pair<const char*, qreal> indents[] = {{"li=", paragraph.leftMargin()},
                                                     {"ri=", paragraph.rightMargin()},
                                                     {"fi=", paragraph.textIndent()}};
    // Qt keeps margins in pixels and RTF in twips; at 96 dpi one pixel is 1440 / 96 = 15 twips. A
    // margin of 48 pixels prints as 720, and rounding brings 709 twips back from 47.27 pixels.
    // Zero indents are left out.
    for (const auto& [name, pixels] : indents)
        if (pixels != 0) words << name + QString::number(qRound(pixels * 15));
    return words.join(' ');
}

// The formatting of the first character of the first occurrence of `text`.
QString describeAt(const QTextDocument& document, const QString& text) {
    // The search takes the first match and does not cross paragraphs, so a row's fragment must
    // first occur exactly where its formatting is meant to be checked.
    QTextCursor found = document.find(text, 0, QTextDocument::FindCaseSensitively);
    if (found.isNull()) return "not found: " + text;
    QTextCursor character(found.block());
    // QTextCursor::charFormat describes the character before the cursor, hence the + 1: a match at
    // position 0 is examined from position 1.
    character.setPosition(found.selectionStart() + 1);
    return describe(character.charFormat(), found.blockFormat(), document.defaultFont());
}

// Every paragraph with its runs and their effective formatting; neighbouring runs that look
// the same are one, however the document happens to split them.
QString dump(const QTextDocument& document) {
    QString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        out += "¶\n";
        // Cleared for each paragraph, so the first run prints its look even when it equals the
        // last run of the paragraph above. An empty paragraph has no fragments and shows no look
        // at all.
        QString previous;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Paragraph formatting is part of the look, so a lost alignment or indent shows up in
            // the dump as well.
            const QString look =
                describe(it.fragment().charFormat(), block.blockFormat(), document.defaultFont());
            if (look != previous) out += "\n[" + look + "] ";
            out += it.fragment().text();
            previous = look;
        }
        out += '\n';
    }
    return out;
}

// Calls readRtf directly, without a file and without the choice between RTF and plain text that
// loadRichText makes.
QString readString(const QByteArray& rtf) {
    QTextDocument document;
    platform::readRtf(rtf, document);
    return textOf(document);
}

}  // namespace

class RtfTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void readsWhatWordProcessorsWrite_data();
    void readsWhatWordProcessorsWrite();
    void readsText_data();
    void readsText();
    void readsFormatting_data();
    void readsFormatting();
    void survivesBrokenInput_data();
    void survivesBrokenInput();
    void readsManyRunsAsOneChange();
    void roundTripsFormattedCyrillic();
    void writesCodePageAndEscapes_data();
    void writesCodePageAndEscapes();
    void writesHeaderAndTables();
    void loadsPlainText_data();
    void loadsPlainText();
    void failsOnFilesItCannotUse_data();
    void failsOnFilesItCannotUse();
};

void RtfTest::readsWhatWordProcessorsWrite_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("looks");  // "fragment|formatting"

    // Bullets are expected as ordinary text, a middle dot and a tab, with the indent kept on the
    // paragraph; the line break inside a paragraph is U+2028 and does not start a new one.
    QTest::newRow("WordPad") << "wordpad_cyrillic.rtf"
                             << "Тест по истории\n"
                                "Автор: Иванов И. И.\u2028Класс: 9\n"
                                "·\tВопросов: 20\n"
                                "·\tВремя: 30 мин\n"
                                "Café № 5"
                             << QStringList{"Тест|Calibri 16pt b center",
                                            "Автор|Calibri 11pt i",
                                            "Иванов|Calibri 11pt fg#ff0000",
                                            "И. И.|Calibri 11pt u",
                                            "Вопросов|Calibri 11pt li=720 fi=-360",
                                            "Время|Calibri 11pt bg#ffff00 li=720 fi=-360",
                                            "Café|Calibri 11pt right"};
    QTest::newRow("Word") << "word_cyrillic.rtf"
                          << "Привет, мир! № € あ…\n"
                             "ссылка маркер2"
                          << QStringList{"Привет|Times New Roman 12pt b justify fi=709",
                                         "мир|Times New Roman 12pt justify fi=709",
                                         "!|Times New Roman 12pt s justify fi=709",
                                         "ссылка|Times New Roman 12pt u fg#0000ff li=1134 ri=567",
                                         "маркер|Times New Roman 12pt bg#ffff00 li=1134 ri=567",
                                         "2|Arial 10pt sup li=1134 ri=567"};
    QTest::newRow("LibreOffice") << "libreoffice_unicode.rtf"
                                 << "Заголовок 😀\n"
                                    "Строка курсив фон\u2028зачёркнуто"
                                 << QStringList{
                                        "Заголовок|Liberation Serif 14pt b fg#c9211e center",
                                        "😀|Liberation Serif 14pt b fg#c9211e center",
                                        "Строка|Liberation Serif 12pt li=567",
                                        "курсив|Liberation Serif 12pt i li=567",
                                        "фон|Liberation Serif 12pt u bg#ffff00 li=567",
                                        "зачёркнуто|Liberation Serif 12pt s li=567"};
}

void RtfTest::readsWhatWordProcessorsWrite() {
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QStringList, looks);
    QTextDocument document;
    platform::loadRichText(document, fixture(file));
    QCOMPARE(textOf(document), text);
    for (const QString& look : looks) {
        // The first bar separates the two parts: "Тест|Calibri 16pt b center" gives the fragment
        // "Тест" and the look "Calibri 16pt b center".
        const QString fragment = look.section('|', 0, 0);
        // The fragment is put in front of both sides so that a failure message says which one
        // differs.
        QCOMPARE(fragment + ": " + describeAt(document, fragment),
                 fragment + ": " + look.section('|', 1));
    }
}

void RtfTest::readsText_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");

    // Byte E9 is é in cp1252 and й in cp1251. Charset 0 stands for the first and 204 for the
    // second, while charset 1 names no code page and leaves the choice to \ansicpg.
    const QByteArray fonts =
        R"({\fonttbl{\f0\fcharset0 A;}{\f1\fcharset204 B;}{\f2\fcharset1 C;}})";
    QTest::newRow("font charset before ansicpg")
        << R"({\rtf1\ansi\ansicpg1251)" + fonts + R"(\f0\'e9\f1\'e9\f2\'e9})"
        << "éйй";
    // Byte 80 is the euro sign in cp1252 but a control character in Latin-1, so this row tells the
    // two apart.
    QTest::newRow("cp1252 without ansicpg") << QByteArray(R"({\rtf1\ansi \'e9\'80})") << "é€";
    // \plain goes back to the font of \deff, here f1, so the last E9 is й again after the é of f0.
    QTest::newRow("deff chooses the font")
        << R"({\rtf1\ansi\deff1)" + fonts + R"(\'e9\f0\'e9\plain\'e9})"
        << "йéй";
    // No \f or \deff appears in the text, so font 0 applies and its \cpg decides the code page.
    QTest::newRow("cpg of a font") << QByteArray(R"({\rtf1{\fonttbl{\f0\cpg1251 A;}}\'e9})") << "й";
    QTest::newRow("raw 8-bit text")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \xcf\xf0\xe8}") << "При";
    QTest::newRow("signed \\u and surrogates")
        << QByteArray(R"({\rtf1\u1055?\u-10179?\u-8704?\u55357?\u56832?})") << "П😀😀";
    QTest::newRow("\\uc scoped to its group")
        << QByteArray(R"({\rtf1{\uc2\u1055\'3f\'3f}\u1088?\uc0\u1080 x})") << "Приx";
    // Three items are skipped: the escape \'3f, the word \foo together with its space, and the
    // letter a.
    QTest::newRow("fallback counts escapes and words")
        << QByteArray(R"({\rtf1\uc3\u1055\'3f\foo ab})") << "Пb";
    QTest::newRow("fallback ends at a brace") << QByteArray(R"({\rtf1\uc3\u1055{}ab})") << "Пab";
    // Half of a surrogate pair, or a number beyond 16 bits, becomes U+FFFD, and its fallback
    // character is still skipped.
    QTest::newRow("lone surrogates replaced")
        << QByteArray(R"({\rtf1\u-10179?a\u-8704?\u99999999?})") << "\uFFFDa\uFFFD\uFFFD";
    QTest::newRow("control symbols")
        << QByteArray(
               R"({\rtf1 a\\b\{c\}d\~e\-f\_g\emdash\endash\lquote\rquote\ldblquote\rdblquote\bullet})")
        << "a\\b{c}d\u00A0e\u00ADf\u2011g—–‘’“”•";
    // A backslash before a line end means \par, while a bare line end in the source means nothing,
    // hence "e" and "fg" as separate paragraphs.
    QTest::newRow("line, tab and paragraphs")
        << QByteArray("{\\rtf1 a\\line b\\tab c\td\\par e\\\nf\r\ng}") << "a\u2028b\tc\td\ne\nfg";
    // In RTF \par ends a paragraph, whereas a QTextDocument has one from the start, so taking the
    // last mark literally would leave an extra empty block.
    QTest::newRow("final \\par adds no paragraph") << QByteArray(R"({\rtf1 a\par})") << "a";
    // Three marks give three paragraphs: an empty one, "a", and another empty one.
    QTest::newRow("empty paragraphs kept") << QByteArray(R"({\rtf1\par a\par\par})") << "\na\n";
    QTest::newRow("skipped destinations")
        << QByteArray(
               R"({\rtf1{\*\unknown x}{\stylesheet{\s0 N;}}{\info{\title T}}{\pict\pngblip 8950}{\header h}a{\footnote f}{\object{\*\objdata 01}{\result{\pict 00}}}b})")
        << "ab";
    QTest::newRow("field results kept")
        << QByteArray(
               R"({\rtf1{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}} {\field{\fldinst PAGE}{\fldrslt 1}}})")
        << "link 1";
    // The three bytes after "\bin3 " are a closing brace, an opening brace and a backslash, so the
    // b that follows is plain text. Inside \pict two more braces are data; if they were counted as
    // braces, the groups would end in the wrong places.
    QTest::newRow("\\bin skipped by count")
        << QByteArray(R"({\rtf1 a\bin3 }{\b{\pict\bin2 }}c}d})") << "abd";
    // \cell becomes a tab, the last one of a row included, and \row ends the paragraph.
    QTest::newRow("table cells") << QByteArray(R"({\rtf1\trowd\cellx900 a\cell b\cell\row c})")
                                 << "a\tb\t\nc";
    // The numbers are NUL, CR, U+2029, U+FDD0 (-560 + 65536 = 64976) and U+FFFC. QTextDocument
    // uses the last three itself for block ends, frames and embedded objects, so they must not
    // arrive as text.
    QTest::newRow("structural characters dropped")
        << QByteArray(R"({\rtf1 a\u0?\u13?\u8233?\u-560?\u-4?b})") << "ab";
    QTest::newRow("nothing after the outer group") << QByteArray(R"({\rtf1 a}b{c})") << "a";
}

void RtfTest::readsText() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(readString(rtf), text);
}

void RtfTest::readsFormatting_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("fragment");
    QTest::addColumn<QString>("look");

    // The outer group is left open for the rows to close. The empty first entry of the colour
    // table is number 0, the default colour, which makes red number 1.
    const QByteArray head = R"({\rtf1{\fonttbl{\f0 Serif;}}{\colortbl;\red255\green0\blue0;})";
    QTest::newRow("toggles and their 0 forms")
        << head + R"(\fs20\b\i\ul\strike x\b0\i0\ul0\strike0 y\ul z\ulnone w})"
        << "y"
        << "Serif 10pt";
    // The group holds paragraph formatting too: \qc is undone at its brace, before the paragraph
    // ends, so y is not centred.
    QTest::newRow("group restores formatting") << head + R"(\fs20{\b\cf1\qc x}y})"
                                               << "y"
                                               << "Serif 10pt";
    // \plain also resets the size, so the row sets \fs20 again after it.
    QTest::newRow("\\plain resets characters, not paragraphs")
        << head + R"(\qr\fs30\b\cf1\plain\fs20 x})"
        << "x"
        << "Serif 10pt right";
    QTest::newRow("\\pard resets paragraphs, not characters")
        << head + R"(\qc\li300\fs20\b a\par\pard x})"
        << "x"
        << "Serif 10pt b";
    // A paragraph takes the formatting in force at its \par, even when the control words come
    // after its text. The indents are multiples of 15 twips, so they are whole pixels: 10, 20 and
    // -5.
    QTest::newRow("paragraph formatting at the mark")
        << head + R"(\fs20 x\qc\li150\ri300\fi-75\par})"
        << "x"
        << "Serif 10pt center li=150 ri=300 fi=-75";
    // With no closing \par, the end of the input has to apply the paragraph formatting.
    QTest::newRow("last paragraph without a mark") << head + R"(\fs20\qj x})"
                                                   << "x"
                                                   << "Serif 10pt justify";
    QTest::newRow("\\cb and \\highlight") << head + R"(\fs20\cb1 x\cb0 y\highlight1 z})"
                                          << "z"
                                          << "Serif 10pt bg#ff0000";
    // Entry 9 lies beyond the table and -1 below it; neither may read outside the table or leave a
    // foreground set.
    QTest::newRow("colour 0 and unknown colours are the default")
        << head + R"(\fs20\cf1\cf0 x\cf9 y\cf-1 z})"
        << "z"
        << "Serif 10pt";
    QTest::newRow("sub and super") << head + R"(\fs20\super x\nosupersub\sub y})"
                                   << "y"
                                   << "Serif 10pt sub";
    // \fs counts half-points and \li twips. Values out of range stop at a limit with the sign
    // kept: -31680 twips is -22 inches.
    QTest::newRow("absurd sizes and indents clamped") << head + R"(\fs99999999\li-2147483647 x})"
                                                      << "x"
                                                      << "Serif 1638pt li=-31680";
    // The name is cut at the semicolon, and the nested \falt group must not leak into it.
    QTest::newRow("font names decoded by their charset")
        << QByteArray(
               R"({\rtf1\ansicpg1251{\fonttbl{\f0\fcharset204 \'c0\'f0\'e8\'e0\'eb{\*\falt X};}}\fs20 x})")
        << "x"
        << "Ариал 10pt";
}

void RtfTest::readsFormatting() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, fragment);
    QFETCH(QString, look);
    QTextDocument document;
    platform::readRtf(rtf, document);
    QCOMPARE(describeAt(document, fragment), look);
}

void RtfTest::survivesBrokenInput_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");

    // One level of recursion per brace could exhaust the stack at this depth.
    const int depth = 100'000;
    QTest::newRow("unclosed groups") << QByteArray(R"({\rtf1 {\b a{\i b)") << "ab";
    QTest::newRow("extra closing braces") << QByteArray(R"({\rtf1 a}}}}b)") << "a";
    // The cut-off \pa is an unknown word, not a \par, and adds neither text nor a paragraph.
    QTest::newRow("truncated control word") << QByteArray(R"({\rtf1 ab\pa)") << "ab";
    QTest::newRow("truncated escape") << QByteArray(R"({\rtf1 ab\'c)") << "ab";
    QTest::newRow("truncated after backslash") << QByteArray(R"({\rtf1 ab\)") << "ab";
    QTest::newRow("truncated font table")
        << QByteArray(R"({\rtf1{\fonttbl{\f0\fcharset204 A)") << "";
    QTest::newRow("header only") << QByteArray(R"({\rtf)") << "";
    // A count that runs past the input swallows the rest, so "cd" is lost and the read still ends
    // normally.
    QTest::newRow("huge \\bin") << QByteArray(R"({\rtf1 ab\bin2147483647 cd})") << "ab";
    // The number does not fit an int; if it wrapped to a small or negative value, "cd" would
    // appear in the text.
    QTest::newRow("\\bin beyond int")
        << QByteArray(R"({\rtf1 ab\bin99999999999999999999 cd})") << "ab";
    // A negative count skips nothing, and the space after the number is just the delimiter.
    QTest::newRow("negative \\bin") << QByteArray(R"({\rtf1 a\bin-5 b})") << "ab";
    // The huge fallback count eats "abc" but stops at the brace; the d is then outside the outer
    // group and ignored.
    QTest::newRow("huge \\uc") << QByteArray(R"({\rtf1\uc2147483647\u1055 abc}d)") << "П";
    QTest::newRow("long control word") << "{\\rtf1 \\" + QByteArray(100'000, 'x') + " a}"
                                       << "a";
    QTest::newRow("long parameter") << "{\\rtf1 \\fs" + QByteArray(100'000, '9') + " a}"
                                    << "a";
    // The b after the closing braces proves that the depth came back to exactly one: a miscount
    // would put it outside the outer group or leave it in an inner one.
    QTest::newRow("deep nesting") << "{\\rtf1 " + QByteArray(depth, '{') + "a" +
                                         QByteArray(depth, '}') + "b}"
                                  << "ab";
    // Bold is switched on and off at alternate levels, so there is a changed state to restore at
    // the closing braces, unlike in the row above.
    QTest::newRow("deep nesting, each group changing")
        << "{\\rtf1 " + QByteArray("{\\b{\\b0").repeated(depth / 2) + "a" + QByteArray(depth, '}') +
               "b}"
        << "ab";
    QTest::newRow("deep nesting never closed")
        << "{\\rtf1 " + QByteArray("{\\i ").repeated(depth) + "a"
        << "a";
    // Braces have to be counted inside a skipped destination too, or the final a would be skipped
    // or come after the document's end.
    QTest::newRow("deep nesting of skipped groups")
        << "{\\rtf1 {\\*" + QByteArray(depth, '{') + "x" + QByteArray(depth, '}') + "}a}"
        << "a";
}

void RtfTest::survivesBrokenInput() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(readString(rtf), text);
}

// A document told of every run lays out its growing paragraph each time, which makes a long
// paragraph of many runs take quadratic time; the whole read must be one change of it.
void RtfTest::readsManyRunsAsOneChange() {
    const auto changesFor = [](int runs) {
        QByteArray rtf = "{\\rtf1\\ansi ";
        // Runs alternate between plain and bold, so neighbours cannot merge into one run of the
        // same format.
        for (int run = 0; run < runs; ++run) rtf += run % 2 ? "{\\b bold }" : "plain ";
        rtf += "}";
        QTextDocument document;
        document.documentLayout();  // as in a shown box: only a laid-out document hears changes
        QSignalSpy changes(&document, &QTextDocument::contentsChange);
        platform::readRtf(rtf, document);
        return std::pair(changes.count(), document.toPlainText().size());
    };
    const auto [few, fewLength] = changesFor(2);
    const auto [many, manyLength] = changesFor(400);
    // Two runs give "plain bold ", 11 characters, and 400 give 2200. This proves that the long
    // text was read in full before the notifications are compared.
    QCOMPARE(manyLength, 200 * fewLength);
    // The count itself is left open; what matters is that it does not grow with the number of
    // runs.
    QCOMPARE(many, few);
}

void RtfTest::roundTripsFormattedCyrillic() {
    QTextDocument original;
    QTextCursor cursor(&original);
    // Starts from an empty format on every call, so nothing set for one run carries over into the
    // next.
    const auto run = [&](const QString& text, auto&& setUp) {
        QTextCharFormat format;
        setUp(format);
        cursor.insertText(text, format);
    };
    const auto none = [](QTextCharFormat&) {};
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centred);
    run("Заголовок теста", [](QTextCharFormat& f) {
        f.setFontWeight(QFont::Bold);
        f.setFontPointSize(16);
        f.setFontFamilies({"Times New Roman"});
    });
    QTextBlockFormat indented;
    // Whole pixels make whole twips (48 is 720, 20 is 300, -16 is -240), so the indents come back
    // from the file without rounding loss.
    indented.setLeftMargin(48);
    indented.setRightMargin(20);
    indented.setTextIndent(-16);
    indented.setAlignment(Qt::AlignJustify);
    cursor.insertBlock(indented);
    run("Автор: ", none);
    run("Иванов", [](QTextCharFormat& f) { f.setFontItalic(true); });
    run(" и ", none);
    run("Петров", [](QTextCharFormat& f) {
        f.setFontUnderline(true);
        f.setForeground(QColor("#1e90ff"));
    });
    run("\u2028ёЁ№€«»—\t", [](QTextCharFormat& f) { f.setFontStrikeOut(true); });
    run("фон", [](QTextCharFormat& f) {
        f.setBackground(QColor("#ffff00"));
        f.setForeground(QColor("#1e90ff"));
    });
    run("H", none);
    run("2", [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); });
    // The first call leaves an empty paragraph behind, the second starts the one with the Greek
    // text.
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertBlock(QTextBlockFormat());
    // 7.5 points is 15 half-points, so the size can be written exactly.
    run("Ελληνικά 😀 {\\} ?", [](QTextCharFormat& f) { f.setFontPointSize(7.5); });
    // Leaves an empty last paragraph. The reader drops a final \par, so this one survives only if
    // the writer marks it in a way that accounts for that.
    cursor.insertBlock(QTextBlockFormat());

    const QTemporaryDir folder;
    const QString path = folder.filePath("c.rtf");
    platform::saveRichText(original, path);
    QTextDocument reread;
    platform::loadRichText(reread, path);
    // Compares looks rather than raw formats, since the reader may store defaults explicitly or
    // split the runs differently.
    QCOMPARE(dump(reread), dump(original));
    QCOMPARE(reread.blockCount(), 5);
}

void RtfTest::writesCodePageAndEscapes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");

    // The expected bytes begin with the space that ends the last control word and finish with the
    // closing brace, so stray output around the text fails the row.
    QTest::newRow("Cyrillic as cp1251")
        << "Привет, Ёж" << QByteArray(R"( \'cf\'f0\'e8\'e2\'e5\'f2, \'a8\'e6})");
    QTest::newRow("cp1251 symbols") << "№€«»" << QByteArray(R"( \'b9\'88\'ab\'bb})");
    QTest::newRow("beyond cp1251") << "α😀é" << QByteArray(R"( \u945?\u-10179?\u-8704?\u233?})");
    QTest::newRow("escapes") << "a\\b{c}" << QByteArray(R"( a\\b\{c\}})");
    QTest::newRow("tab and line") << "a\tb\u2028c" << QByteArray(R"( a\tab b\line c})");
}

void RtfTest::writesCodePageAndEscapes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    QTextDocument document;
    QTextCursor(&document).insertText(text);
    const QByteArray rtf = platform::writeRtf(document);
    QVERIFY2(rtf.contains(written), rtf.constData());
    // Reading the output back catches escapes that look right but do not decode to the same text.
    QCOMPARE(readString(rtf), text);
}

void RtfTest::writesHeaderAndTables() {
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    red.setFontFamilies({"Arial"});
    cursor.insertText("a", red);
    cursor.insertText("b", red);
    // The background repeats the foreground's red, so both must refer to the same table entry, as
    // \cf1\highlight1 below requires.
    red.setBackground(QColor(255, 0, 0));
    cursor.insertText("c", red);
    const QByteArray rtf = platform::writeRtf(document);
    // Font 0 is the document's default and Arial comes next, listed once although three runs use
    // it. The lone semicolon in the colour table keeps number 0 for the default colour.
    const QByteArray header =
        R"({\rtf1\ansi\ansicpg1251\deff0\uc1{\fonttbl{\f0\fnil\fcharset204 )" +
        document.defaultFont().family().toLatin1() +
        R"(;}{\f1\fnil\fcharset204 Arial;}}{\colortbl ;\red255\green0\blue0;})";
    QVERIFY2(rtf.startsWith(header), rtf.constData());
    QVERIFY2(rtf.contains(R"(\cf1\highlight1 c})"), rtf.constData());
    QVERIFY(!platform::writeRtf(QTextDocument()).contains("colortbl"));
}

void RtfTest::loadsPlainText_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");

    // CR LF, a lone CR and a lone LF all end a paragraph, and the pair counts once.
    QTest::newRow("UTF-8") << QString("Привет\r\nмир\rи\nвсё").toUtf8() << "Привет\nмир\nи\nвсё";
    QTest::newRow("UTF-8 with BOM") << "\xEF\xBB\xBF" + QString("Тест").toUtf8() << "Тест";
    // CF F0 is not valid UTF-8, as F0 cannot continue a sequence, so the bytes are read as cp1251.
    QTest::newRow("cp1251") << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2 \xb9 1") << "Привет № 1";
    // FF FE marks little-endian order, so 1F 04 is U+041F and 40 04 is U+0440.
    QTest::newRow("UTF-16 with BOM") << QByteArray("\xFF\xFE\x1F\x04\x40\x04", 6) << "Пр";
    QTest::newRow("empty") << QByteArray() << "";
    // With a space before the brace the file does not start with the RTF signature, and its markup
    // is shown as text.
    QTest::newRow("not quite RTF") << QByteArray(" {\\rtf1 x}") << " {\\rtf1 x}";
    QTest::newRow("RTF of any version") << QByteArray("{\\rtf0 x\\par y}") << "x\ny";
}

void RtfTest::loadsPlainText() {
    QFETCH(QByteArray, content);
    QFETCH(QString, text);
    const QTemporaryDir folder;
    QFile file(folder.filePath("c.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    // Without closing, buffered bytes might not be on disk when loadRichText opens the file by
    // name.
    file.close();
    QTextDocument document;
    // Loading has to replace this text, and the undo check at the end makes sure that the user
    // cannot bring it back.
    document.setPlainText("old content");
    platform::loadRichText(document, file.fileName());
    QCOMPARE(textOf(document), text);
    QVERIFY(!document.isUndoAvailable());
}

void RtfTest::failsOnFilesItCannotUse_data() {
    QTest::addColumn<bool>("saving");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing file") << false << "missing.rtf"
                                  << "Не удаётся прочитать файл «%1»: файл или папка не найдены";
    // No reason follows the file name here, and because the whole text is compared, an added one
    // would fail the row.
    QTest::newRow("folder") << false << "folder"
                            << "Не удаётся прочитать файл «%1»";
    QTest::newRow("unreadable file") << false << "locked.rtf"
                                     << "Не удаётся прочитать файл «%1»: доступ запрещён";
    QTest::newRow("missing folder") << true << "missing/c.rtf"
                                    << "Не удаётся записать файл «%1»: файл или папка не найдены";
    QTest::newRow("read-only file") << true << "locked.rtf"
                                    << "Не удаётся записать файл «%1»: доступ запрещён";
}

void RtfTest::failsOnFilesItCannotUse() {
    // The locked.rtf rows depend on file permissions being enforced, which Unix does not do for
    // the superuser.
    EKZ_NEEDS_PERMISSIONS();
    QFETCH(bool, saving);
    QFETCH(QString, name);
    QFETCH(QString, message);
    const QTemporaryDir folder;
    QDir(folder.path()).mkdir("folder");
    QFile locked(folder.filePath("locked.rtf"));
    QVERIFY(locked.open(QIODevice::WriteOnly));
    locked.close();
    // An empty set takes away all rights, the owner's included, so the same file serves the
    // reading and the writing row. It is done after the file has been created and closed.
    QVERIFY(locked.setPermissions(QFileDevice::Permissions()));
    // The "missing" names are deliberately not created above, while "folder" exists as a
    // directory.
    const QString path = folder.filePath(name);
    QTextDocument document;
    try {
        saving ? platform::saveRichText(document, path) : platform::loadRichText(document, path);
        // Reached when nothing was thrown. An exception of a type other than EInOutError or its
        // descendants is not caught here.
        QFAIL("no error");
    } catch (const platform::EInOutError& error) {
        QCOMPARE(error.text(), message.arg(path));
    }
}

EKZ_TEST_MAIN(RtfTest)

#include "test_rtf.moc"
