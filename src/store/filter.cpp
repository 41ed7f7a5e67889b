/*
 * Turns the text of a filter condition into SQL with bound parameters, in two steps. parseFilter
 * runs a recursive-descent parser that pulls tokens one at a time from its lexer and builds a tree
 * of immutable nodes; compileFilter walks such a tree, resolves the field names and writes the
 * SQL. Syntax errors travel as Lexer::Failure until parseFilter turns them into EDatabaseError.
 * Literals reach the SQL only as placeholders, so placeholders and parameters must keep the same
 * order.
 */
#include "store/filter.h"

#include "platform_core/error.h"
#include "store/sqlite_file.h"

namespace store {

// A comparison uses field, comparison and literal and has no operands; And and Or use operands
// alone, and chain gives them at least two.
struct FilterNode {
    enum class Kind { Comparison, And, Or };
    Kind kind = Kind::Comparison;
    QString field;
    QString comparison;
    QVariant literal;
    std::vector<std::shared_ptr<const FilterNode>> operands;
};

namespace {

using Node = std::shared_ptr<const FilterNode>;

// Deep enough for any condition a person types; shallow enough that a pasted wall of brackets
// cannot exhaust the stack.
constexpr int kMaxNesting = 64;

// Numbers are written in the digits 0 to 9; other scripts' digits would pass a digit test.
bool isDecimalDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

struct Token {
    enum class Kind { Name, Integer, Text, Comparison, Open, Close, End };
    Kind kind = Kind::End;
    QString text;
    QVariant value;
};

class Lexer {
  public:
    explicit Lexer(const QString& text) : text_(text) {}

    // The next token; fails with a reason for a character that starts none.
    Token next() {
        skipBlanks();
        if (at_ >= text_.size()) return {Token::Kind::End, QString(), QVariant()};
        const QChar c = text_[at_];
        if (c == QLatin1Char('(')) return single(Token::Kind::Open);
        if (c == QLatin1Char(')')) return single(Token::Kind::Close);
        if (c.isLetter() || c == QLatin1Char('_')) return name();
        // A sign begins a number only when a digit follows at once: -5 is one token, while in - 5
        // the sign is refused.
        if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+')) && digitFollows()))
            return integer();  // one in other digits is refused as no number
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) return quotedText(c);
        if (QStringLiteral("=<>").contains(c)) return comparison();
        throw reason(QStringLiteral("непонятный знак «%1»").arg(c));
    }

    struct Failure {
        QString why;
    };
    static Failure reason(const QString& why) { return Failure{why}; }

  private:
    void skipBlanks() {
        while (at_ < text_.size() && text_[at_].isSpace()) ++at_;
    }
    bool digitFollows() const { return at_ + 1 < text_.size() && text_[at_ + 1].isDigit(); }

    Token single(Token::Kind kind) { return {kind, QString(text_[at_++]), QVariant()}; }

    Token name() {
        const qsizetype start = at_;
        while (at_ < text_.size() &&
               (text_[at_].isLetterOrNumber() || text_[at_] == QLatin1Char('_')))
            ++at_;
        return {Token::Kind::Name, text_.mid(start, at_ - start), QVariant()};
    }

    // Letters are taken too, so that 12abc is refused whole instead of being read as 12 and a
    // name.
    Token integer() {
        const qsizetype start = at_++;
        while (at_ < text_.size() && text_[at_].isLetterOrNumber()) ++at_;
        const QString digits = text_.mid(start, at_ - start);
        bool ok = false;
        const qlonglong value = digits.toLongLong(&ok);
        // The conversion fails for malformed and for too large numbers alike; the scan tells them
        // apart. 12abc has a character that is no decimal digit, while 9223372036854775808 has
        // none and is one past the signed 64-bit range.
        if (!ok) {
            const qsizetype afterSign = digits[0].isDigit() ? 0 : 1;
            for (qsizetype i = afterSign; i < digits.size(); ++i)
                if (!isDecimalDigit(digits[i]))
                    throw reason(QStringLiteral("«%1» не является числом").arg(digits));
            throw reason(QStringLiteral("слишком большое число «%1»").arg(digits));
        }
        return {Token::Kind::Integer, digits, QVariant(value)};
    }

    Token quotedText(QChar quote) {
        QString value;
        for (++at_; at_ < text_.size(); ++at_) {
            // The quote that opened the text ends it unless doubled: 'it''s' gives it's. The other
            // kind of quote is an ordinary character.
            if (text_[at_] != quote) {
                value += text_[at_];
            } else if (at_ + 1 < text_.size() && text_[at_ + 1] == quote) {
                value += quote;
                ++at_;
            } else {
                ++at_;
                return {Token::Kind::Text, value, QVariant(value)};
            }
        }
        throw reason(QStringLiteral("не закрыта кавычка"));
    }

    Token comparison() {
        static const QStringList twoCharacter = {QStringLiteral("<="), QStringLiteral(">="),
                                                 QStringLiteral("<>")};
        // Two characters are tried first, or <= would be read as < and then =. Only the six
        // operators of the grammar can come out, which is why compileNode may write them into the
        // SQL as they are.
        const QString pair = text_.mid(at_, 2);
        const QString op = twoCharacter.contains(pair) ? pair : QString(text_[at_]);
        at_ += op.size();
        return {Token::Kind::Comparison, op, QVariant()};
    }

    // A reference: the text must outlive the lexer and the parser that holds it.
    const QString& text_;
    qsizetype at_ = 0;
};

// Each parsing method expects its first token in current_ and leaves there the token after its
// last one.
class Parser {
  public:
    explicit Parser(const QString& text) : lexer_(text) { advance(); }

    Node parse() {
        Node root = disjunction(0);
        if (current_.kind != Token::Kind::End)
            throw Lexer::reason(QStringLiteral("лишнее «%1»").arg(current_.text));
        return root;
    }

  private:
    void advance() { current_ = lexer_.next(); }

    bool atKeyword(const char* keyword) const {
        return current_.kind == Token::Kind::Name &&
               current_.text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
    }

    // The text is split at "or" first and at "and" inside that, so "and" binds tighter: a=1 or b=2
    // and c=3 means a=1 or (b=2 and c=3).
    Node disjunction(int depth) {
        return chain(FilterNode::Kind::Or, "or", [&] { return conjunction(depth); });
    }

    Node conjunction(int depth) {
        return chain(FilterNode::Kind::And, "and", [&] { return term(depth); });
    }

    // A lone operand is returned unwrapped; a=1 and b=2 and c=3 gives one node with three
    // operands, not nested pairs.
    template <class Operand>
    Node chain(FilterNode::Kind kind, const char* keyword, Operand operand) {
        Node first = operand();
        if (!atKeyword(keyword)) return first;
        auto node = std::make_shared<FilterNode>();
        node->kind = kind;
        node->operands.push_back(first);
        while (atKeyword(keyword)) {
            advance();
            node->operands.push_back(operand());
        }
        return node;
    }

    Node term(int depth) {
        if (current_.kind == Token::Kind::Open) return bracketed(depth + 1);
        if (current_.kind != Token::Kind::Name || atKeyword("and") || atKeyword("or"))
            throw Lexer::reason(QStringLiteral("ожидалось имя поля"));
        auto node = std::make_shared<FilterNode>();
        node->field = current_.text;
        advance();
        if (current_.kind != Token::Kind::Comparison)
            throw Lexer::reason(
                QStringLiteral("ожидался знак сравнения после «%1»").arg(node->field));
        node->comparison = current_.text;
        advance();
        if (current_.kind != Token::Kind::Integer && current_.kind != Token::Kind::Text)
            throw Lexer::reason(QStringLiteral("ожидалось число или текст в кавычках"));
        node->literal = current_.value;
        advance();
        return node;
    }

    Node bracketed(int depth) {
        // The depth counts open brackets, so 64 levels pass and the 65th is refused before
        // recursing. That bounds compileNode's recursion too.
        if (depth > kMaxNesting) throw Lexer::reason(QStringLiteral("слишком много скобок"));
        advance();
        Node inner = disjunction(depth);
        if (current_.kind != Token::Kind::Close)
            throw Lexer::reason(QStringLiteral("не хватает закрывающей скобки"));
        advance();
        return inner;
    }

    Lexer lexer_;
    Token current_;
};

[[noreturn]] void refuse(const QString& text, const QString& why) {
    // Both arguments are put in by one arg call, so a %2 inside the user's text stays as typed.
    throw platform::EDatabaseError(
        QStringLiteral("Неверное условие отбора «%1»: %2").arg(text, why));
}

// Appends to out, left to right: a=1 or b=2 and c=3 becomes (a = ? OR (b = ? AND c = ?)), columns
// quoted, with parameters 1, 2, 3.
void compileNode(const FilterNode& node, const QString& text, const FieldResolver& resolve,
                 SqlCondition& out) {
    if (node.kind == FilterNode::Kind::Comparison) {
        const std::optional<QString> column = resolve(node.field);
        if (!column) refuse(text, QStringLiteral("в таблице нет поля «%1»").arg(node.field));
        out.sql +=
            sqlite::quoted(*column) + QLatin1Char(' ') + node.comparison + QStringLiteral(" ?");
        out.parameters.push_back(node.literal);
        return;
    }
    const QString joint =
        node.kind == FilterNode::Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
    out.sql += QLatin1Char('(');
    for (size_t i = 0; i < node.operands.size(); ++i) {
        if (i > 0) out.sql += joint;
        compileNode(*node.operands[i], text, resolve, out);
    }
    out.sql += QLatin1Char(')');
}

}  // namespace

FilterCondition::FilterCondition() = default;
FilterCondition::FilterCondition(std::shared_ptr<const FilterNode> root) : root_(std::move(root)) {}

FilterCondition parseFilter(const QString& text) {
    if (text.trimmed().isEmpty()) return FilterCondition();
    try {
        return FilterCondition(Parser(text).parse());
    } catch (const Lexer::Failure& failure) {
        refuse(text, failure.why);
    }
}

// The text serves only the error message, so pass the one the condition was parsed from. An empty
// condition gives empty sql and no parameters.
SqlCondition compileFilter(const FilterCondition& condition, const QString& text,
                           const FieldResolver& resolve) {
    SqlCondition out;
    if (!condition.empty()) compileNode(*condition.root(), text, resolve, out);
    return out;
}

}  // namespace store
