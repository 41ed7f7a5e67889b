#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Filter conditions: our own small language, compiled to a parameterised SQL condition so that
// the user's text never becomes SQL.
//
//   condition  := conjunction { "or" conjunction }
//   conjunction:= term { "and" term }
//   term       := "(" condition ")" | field comparison literal
//   comparison := "=" | "<>" | "<" | ">" | "<=" | ">="
//   literal    := integer (decimal, optional sign) | 'text' | "text" (the quote doubled inside)
//
// Keywords and field names are matched without regard to case.
namespace store {

struct FilterNode;

// A parsed condition; field names are resolved when it is compiled against a table.
class FilterCondition {
  public:
    FilterCondition();
    explicit FilterCondition(std::shared_ptr<const FilterNode> root);
    bool empty() const { return !root_; }
    const FilterNode* root() const { return root_.get(); }

  private:
    std::shared_ptr<const FilterNode> root_;
};

struct SqlCondition {
    QString sql;
    std::vector<QVariant> parameters;
};

// Fails with EDatabaseError naming the text when it is not a valid condition. A blank text is
// the empty condition, under which every record passes.
FilterCondition parseFilter(const QString& text);

// A field name as the table spells it, or nothing when the table lacks it.
using FieldResolver = std::function<std::optional<QString>(const QString& name)>;

// Fails with EDatabaseError when the condition names a field that the table lacks.
SqlCondition compileFilter(const FilterCondition& condition, const QString& text,
                           const FieldResolver& resolve);

}  // namespace store
