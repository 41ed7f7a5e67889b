#include "question_bank/html_text.h"

#include <QHash>

namespace bank {
namespace {

// The named references that question texts use; others are kept as they stand.
const QHash<QString, QChar>& namedReferences() {
    static const QHash<QString, QChar> names{
        {QStringLiteral("amp"), u'&'},    {QStringLiteral("lt"), u'<'},
        {QStringLiteral("gt"), u'>'},     {QStringLiteral("quot"), u'"'},
        {QStringLiteral("apos"), u'\''},  {QStringLiteral("nbsp"), u' '},
        {QStringLiteral("laquo"), u'«'},  {QStringLiteral("raquo"), u'»'},
        {QStringLiteral("ndash"), u'–'},  {QStringLiteral("mdash"), u'—'},
        {QStringLiteral("hellip"), u'…'}, {QStringLiteral("minus"), u'−'},
        {QStringLiteral("times"), u'×'},  {QStringLiteral("divide"), u'÷'},
        {QStringLiteral("deg"), u'°'},    {QStringLiteral("plusmn"), u'±'},
        {QStringLiteral("le"), u'≤'},     {QStringLiteral("ge"), u'≥'},
        {QStringLiteral("ne"), u'≠'},     {QStringLiteral("copy"), u'©'},
        {QStringLiteral("sup2"), u'²'},   {QStringLiteral("sup3"), u'³'},
        {QStringLiteral("middot"), u'·'}, {QStringLiteral("bull"), u'•'},
        {QStringLiteral("lsquo"), u'‘'},  {QStringLiteral("rsquo"), u'’'},
        {QStringLiteral("ldquo"), u'“'},  {QStringLiteral("rdquo"), u'”'},
        {QStringLiteral("bdquo"), u'„'},  {QStringLiteral("shy"), QChar(0x00AD)}};
    return names;
}

// Appends a character, turning white space into one blank between words; a line break the
// text asks for stands instead of that blank.
// The text never grows past its source: a blank stands for at least one character read, a
// decoded reference for at least four. So the builder writes into a buffer of the source's
// length, since a bank holds tens of thousands of texts.
class LineBuilder {
  public:
    explicit LineBuilder(qsizetype sourceLength)
        : text_(sourceLength, Qt::Uninitialized), begin_(text_.data()), end_(begin_) {}
    void add(QChar character) {
        if (character.isSpace()) {
            pendingBlank_ = end_ != begin_;
            return;
        }
        if (pendingBreak_)
            *end_++ = u'\n';
        else if (pendingBlank_)
            *end_++ = u' ';
        pendingBlank_ = pendingBreak_ = false;
        *end_++ = character;
    }
    void add(QStringView characters) {
        for (const QChar character : characters) add(character);
    }
    void breakWord() { pendingBlank_ = end_ != begin_; }
    void breakLine() { pendingBreak_ = end_ != begin_; }
    QString take() {
        text_.truncate(end_ - begin_);
        return std::move(text_);
    }

  private:
    QString text_;
    QChar* begin_;
    QChar* end_;
    bool pendingBlank_ = false;
    bool pendingBreak_ = false;
};

// The character of a reference "&...;" at the start of the view, and its length; nothing when
// the view does not start with a reference this reader knows.
std::optional<std::pair<char32_t, qsizetype>> reference(QStringView text) {
    const qsizetype end = text.indexOf(u';');
    if (end < 2 || end > 10) return std::nullopt;
    const QStringView name = text.sliced(1, end - 1);
    if (name.startsWith(u'#')) {
        bool ok = false;
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        const uint code = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x10FFFF) return std::nullopt;
        return std::pair{char32_t(code), end + 1};
    }
    const auto known = namedReferences().constFind(name.toString());
    if (known == namedReferences().constEnd()) return std::nullopt;
    return std::pair{char32_t(known->unicode()), end + 1};
}

// Whether the tag at the start of the view (after '<') opens a script or a style.
bool opensHiddenContent(QStringView tag, QStringView& closing) {
    for (const QStringView name : {u"script", u"style"}) {
        if (tag.startsWith(name, Qt::CaseInsensitive)) {
            closing = name;
            return true;
        }
    }
    return false;
}

// The name of a tag (the text between '<' and '>').
QStringView tagName(QStringView tag) {
    if (tag.startsWith(u'/')) tag = tag.sliced(1);
    qsizetype length = 0;
    while (length < tag.size() && tag[length].isLetterOrNumber()) ++length;
    return tag.first(length);
}

// Whether a tag parts the words around it, as a paragraph does; inline tags such as <b> join
// them.
bool partsWords(QStringView tag) {
    static const QStringList blocks{
        QStringLiteral("p"),  QStringLiteral("div"), QStringLiteral("li"),    QStringLiteral("ul"),
        QStringLiteral("ol"), QStringLiteral("tr"),  QStringLiteral("td"),    QStringLiteral("th"),
        QStringLiteral("h1"), QStringLiteral("h2"),  QStringLiteral("h3"),    QStringLiteral("h4"),
        QStringLiteral("h5"), QStringLiteral("h6"),  QStringLiteral("table"), QStringLiteral("img"),
        QStringLiteral("hr")};
    const QStringView name = tagName(tag);
    for (const QString& block : blocks)
        if (name.compare(block, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Where the tag that may start at the position ends ('>'), or -1 when a '<' there is a plain
// character, as in "2 < 3" or "<0": a tag begins with a letter, '/', '!' or '?'.
qsizetype tagEnd(QStringView html, qsizetype at) {
    if (at + 1 >= html.size()) return -1;
    const QChar first = html[at + 1];
    const bool opensTag = (first.isLetter() && first.unicode() < 0x80) || first == u'/' ||
                          first == u'!' || first == u'?';
    return opensTag ? html.indexOf(u'>', at + 1) : -1;
}

}  // namespace

QString plainTextOfHtml(QStringView html) {
    LineBuilder line(html.size());
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar character = html[i];
        const qsizetype close = character == u'<' ? tagEnd(html, i) : -1;
        if (close >= 0) {
            const QStringView tag = html.sliced(i + 1, close - i - 1);
            QStringView hidden;
            if (opensHiddenContent(tag, hidden)) {
                const qsizetype end = html.indexOf(QString(QStringLiteral("</") + hidden), close,
                                                   Qt::CaseInsensitive);
                i = end < 0 ? html.size() : html.indexOf(u'>', end) + 1;
                if (i == 0) break;
            } else {
                i = close + 1;
            }
            if (tagName(tag).compare(u"br", Qt::CaseInsensitive) == 0)
                line.breakLine();
            else if (partsWords(tag))
                line.breakWord();
            continue;
        }
        if (character == u'&') {
            if (const auto found = reference(html.sliced(i))) {
                const char32_t code = found->first;
                line.add(QStringView(QString::fromUcs4(&code, 1)));
                i += found->second;
                continue;
            }
        }
        line.add(character);
        ++i;
    }
    return line.take();
}

QString oneLine(QStringView text) {
    LineBuilder line(text.size());
    line.add(text);
    return line.take();
}

}  // namespace bank
