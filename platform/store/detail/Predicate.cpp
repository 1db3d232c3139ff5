/*
 * Translates predicate text and sort descriptors into SQLite statements that yield the matching
 * row ids or their count. The text passes through two stages: Parser turns it into a tree of Node
 * that knows nothing of the schema and is cached by text, and Compiler walks that tree against the
 * Schema and builds nested SQL. Compared values other than nil become numbered parameters, and
 * caller arguments are checked against the property types when a query is bound. QueryCache keeps
 * the compiled result and runs both stages under its own lock.
 */
#include "store/detail/Predicate.h"

#include "store/StoreError.h"
#include "store/detail/Sqlite.h"

#include <QStringList>
#include <functional>
#include <map>
#include <set>

namespace velora::store::detail {

namespace {

// ---- syntax ----------------------------------------------------------------------------------

enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

struct KeyPath {
    QString variable;  // "$image" for a subquery variable, empty for the evaluated object
    QStringList components;
};

struct Operand {
    int argument = -1;  // index of the %@, or -1 for a literal
    Value literal;
};

// One condition of the tree. Nodes are held as const because the parse cache hands the same tree
// to every later compilation of that text, whatever the class.
struct Node {
    enum Kind { And, Compare, Count, Subquery } kind = Compare;
    std::vector<std::shared_ptr<const Node>> children;  // And
    KeyPath path;      // Compare: left side; Count, Subquery: the to-many key path
    QString variable;  // Subquery
    std::shared_ptr<const Node> inner;  // Subquery
    Op op = Op::Equal;
    Operand right;
};

struct Parsed {
    std::shared_ptr<const Node> root;
    int argumentCount = 0;
};

struct Token {
    enum Kind { End, Identifier, Variable, String, Number, Argument, Symbol } kind = End;
    QString text;
};

// Recursive descent with one token of lookahead: token_ holds the next unread token, so a method
// that recognises it has to call advance() before it returns or descends further.
class Parser {
public:
    explicit Parser(const QString& text) : text_(text) { advance(); }

    Parsed parse()
    {
        Parsed parsed;
        parsed.root = conjunction();
        if (token_.kind != Token::End)
            fail(QStringLiteral("unexpected \"%1\"").arg(token_.text));
        parsed.argumentCount = arguments_;
        return parsed;
    }

private:
    [[noreturn]] void fail(const QString& why) const
    {
        throw StoreError(QStringLiteral("Invalid predicate \"%1\": %2").arg(text_, why));
    }

    bool isKeyword(const char* word) const
    {
        return token_.kind == Token::Identifier && token_.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const char* symbol) const { return token_.kind == Token::Symbol && token_.text == QLatin1String(symbol); }

    void expectSymbol(const char* symbol)
    {
        if (!isSymbol(symbol))
            fail(QStringLiteral("expected \"%1\"").arg(QLatin1String(symbol)));
        advance();
    }

    // Replaces token_ with the next token, or with an End token once only whitespace is left.
    // Numbers are plain digits, so the sign in -1 is reported as an unexpected character.
    void advance()
    {
        while (pos_ < text_.size() && text_[pos_].isSpace())
            ++pos_;
        token_ = Token{};
        if (pos_ >= text_.size())
            return;
        const QChar c = text_[pos_];
        const auto isWordChar = [this](qsizetype i) { return i < text_.size() && (text_[i].isLetterOrNumber() || text_[i] == QLatin1Char('_')); };
        if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('@')) {
            const qsizetype start = pos_++;
            while (isWordChar(pos_))
                ++pos_;
            token_.kind = c == QLatin1Char('$') ? Token::Variable : Token::Identifier;
            token_.text = text_.mid(start, pos_ - start);
            // A lone $ or @ is refused here, while a lone underscore counts as a name.
            if (token_.text.size() == 1 && !c.isLetter() && c != QLatin1Char('_'))
                fail(QStringLiteral("a name must follow \"%1\"").arg(c));
            return;
        }
        if (c.isDigit()) {
            const qsizetype start = pos_;
            while (pos_ < text_.size() && text_[pos_].isDigit())
                ++pos_;
            token_ = {Token::Number, text_.mid(start, pos_ - start)};
            return;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString value;
            ++pos_;
            while (pos_ < text_.size() && text_[pos_] != c) {
                // The backslash is dropped and the character after it is taken as it stands, so an
                // escaped quote does not end the string and an escaped n is just the letter n.
                if (text_[pos_] == QLatin1Char('\\') && pos_ + 1 < text_.size())
                    ++pos_;
                value += text_[pos_++];
            }
            if (pos_ >= text_.size())
                fail(QStringLiteral("unterminated string"));
            ++pos_;
            token_ = {Token::String, value};
            return;
        }
        // Order matters because the first prefix that fits wins: with > listed ahead of >=, the
        // text >= would split into > and a stray =.
        static const char* const symbols[] = {"%@", "==", "!=", ">=", "<=", "&&", "=", ">", "<", "(", ")", ",", "."};
        for (const char* symbol : symbols) {
            if (text_.mid(pos_).startsWith(QLatin1String(symbol))) {
                pos_ += qsizetype(qstrlen(symbol));
                token_ = {QLatin1String(symbol) == QLatin1String("%@") ? Token::Argument : Token::Symbol, QLatin1String(symbol)};
                return;
            }
        }
        fail(QStringLiteral("unexpected character \"%1\"").arg(c));
    }

    // A single condition is returned unwrapped. Otherwise the terms go into one flat And node, so
    // a AND b AND c has three children. The grammar has no OR.
    std::shared_ptr<const Node> conjunction()
    {
        auto first = unit();
        if (!isKeyword("AND") && !isSymbol("&&"))
            return first;
        auto node = std::make_shared<Node>();
        node->kind = Node::And;
        node->children.push_back(std::move(first));
        while (isKeyword("AND") || isSymbol("&&")) {
            advance();
            node->children.push_back(unit());
        }
        return node;
    }

    std::shared_ptr<const Node> unit()
    {
        if (isSymbol("(")) {
            advance();
            auto node = conjunction();
            expectSymbol(")");
            return node;
        }
        auto node = std::make_shared<Node>();
        if (isKeyword("SUBQUERY")) {
            advance();
            expectSymbol("(");
            node->kind = Node::Subquery;
            node->path = keyPath();
            expectSymbol(",");
            if (token_.kind != Token::Variable)
                fail(QStringLiteral("SUBQUERY needs a $variable"));
            node->variable = token_.text;
            advance();
            expectSymbol(",");
            node->inner = conjunction();
            expectSymbol(")");
            expectSymbol(".");
            if (!isKeyword("@count"))
                fail(QStringLiteral("SUBQUERY must be followed by .@count"));
            advance();
        } else {
            // ANY needs no node of its own, because a path that passes through a list or inverse
            // link compiles to an EXISTS test anyway.
            if (isKeyword("ANY"))
                advance();
            node->path = keyPath();
            // keyPath() leaves @count in the path as an ordinary component. Removing it here turns
            // items.@count > 2 into a Count node on the path items.
            if (!node->path.components.isEmpty() && node->path.components.last().compare(QLatin1String("@count"), Qt::CaseInsensitive) == 0) {
                node->path.components.removeLast();
                node->kind = Node::Count;
            }
        }
        node->op = comparison();
        if (node->kind == Node::Compare)
            node->right = operand();
        else
            node->right = countOperand();
        return node;
    }

    KeyPath keyPath()
    {
        KeyPath path;
        if (token_.kind == Token::Variable) {
            path.variable = token_.text;
            advance();
        } else if (token_.kind == Token::Identifier && !token_.text.startsWith(QLatin1Char('@'))) {
            path.components << token_.text;
            advance();
        } else {
            fail(QStringLiteral("expected a key path"));
        }
        while (isSymbol(".")) {
            advance();
            if (token_.kind != Token::Identifier)
                fail(QStringLiteral("expected a property name after \".\""));
            if (!path.components.isEmpty() && path.components.last().startsWith(QLatin1Char('@')))
                fail(QStringLiteral("@count must end a key path"));
            path.components << token_.text;
            advance();
        }
        if (path.components.isEmpty())
            fail(QStringLiteral("%1 needs a property").arg(path.variable));
        return path;
    }

    Op comparison()
    {
        static const std::pair<const char*, Op> ops[] = {{"==", Op::Equal}, {"=", Op::Equal}, {"!=", Op::NotEqual},
                                                          {"<", Op::Less}, {"<=", Op::LessEqual}, {">", Op::Greater},
                                                          {">=", Op::GreaterEqual}};
        for (const auto& [symbol, op] : ops) {
            if (isSymbol(symbol)) {
                advance();
                return op;
            }
        }
        fail(QStringLiteral("expected a comparison"));
    }

    // Bare numbers are not accepted here, so an integer property has to be compared with %@ or
    // nil.
    Operand operand()
    {
        Operand result;
        if (token_.kind == Token::Argument) {
            // The index is taken in reading order, so a %@ inside a SUBQUERY comes before the one
            // that its @count is compared with.
            result.argument = arguments_++;
        } else if (token_.kind == Token::String) {
            result.literal = token_.text;
        } else if (isKeyword("nil") || isKeyword("NULL")) {
            result.literal = Null{};
        } else if (isKeyword("true") || isKeyword("YES")) {
            result.literal = true;
        } else if (isKeyword("false") || isKeyword("NO")) {
            result.literal = false;
        } else {
            fail(QStringLiteral("expected %@, a string, nil or a boolean"));
        }
        advance();
        return result;
    }

    Operand countOperand()
    {
        Operand result;
        if (token_.kind == Token::Argument)
            result.argument = arguments_++;
        else if (token_.kind == Token::Number)
            result.literal = std::int64_t(token_.text.toLongLong());
        else
            fail(QStringLiteral("@count compares with a number or %@"));
        advance();
        return result;
    }

    QString text_;
    qsizetype pos_ = 0;
    Token token_;
    int arguments_ = 0;
};

Parsed parsedPredicate(const QString& text)
{
    // Every predicate text of the program is a constant, so the cache stays small.
    static std::mutex mutex;
    static QHash<QString, Parsed> cache;
    std::lock_guard lock(mutex);
    // A malformed text leaves the cache untouched, as Parser throws before insert() is called. The
    // returned copy shares its nodes with the cached entry.
    auto it = cache.find(text);
    if (it == cache.end())
        it = cache.insert(text, Parser(text).parse());
    return *it;
}

// ---- compilation -------------------------------------------------------------------------------

const char* sqlOperator(Op op)
{
    switch (op) {
    case Op::Equal: return "=";
    case Op::NotEqual: return "!=";
    case Op::Less: return "<";
    case Op::LessEqual: return "<=";
    case Op::Greater: return ">";
    case Op::GreaterEqual: return ">=";
    }
    return "=";
}

// Links and to-many properties fall to the default and match no value, so a link can be compared
// with nil alone.
bool matchesType(const Value& value, PropertyType type)
{
    switch (type) {
    case PropertyType::String: return std::holds_alternative<QString>(value);
    case PropertyType::Integer: return std::holds_alternative<std::int64_t>(value);
    case PropertyType::Bool: return std::holds_alternative<bool>(value);
    case PropertyType::Date: return std::holds_alternative<Date>(value);
    default: return false;
    }
}

// Builds the SQL of a single query. compile() moves the collected parameters out, while the alias
// counter and class set keep their state, so each query gets a new instance.
class Compiler {
public:
    Compiler(const Schema& schema, int classIndex) : schema_(schema), root_{QStringLiteral("t0"), classIndex}
    {
        // Recorded up front so that a query with neither predicate nor sort still reports its own
        // class.
        classes_.insert(classIndex);
    }

    CompiledQuery compile(const Query& query)
    {
        CompiledQuery result;
        const QString table = quoted(schema_.objectClass(root_.cls).name());
        QString where;
        if (!query.predicate.trimmed().isEmpty()) {
            const Parsed parsed = parsedPredicate(query.predicate);
            where = QStringLiteral(" WHERE ") + node(*parsed.root);
            result.argumentCount = parsed.argumentCount;
        }
        QStringList order;
        for (const auto& descriptor : query.sort) {
            if (descriptor.key.isEmpty())
                throw StoreError(QStringLiteral("Sort descriptor without a key"));
            order << sortValue(root_, descriptor.key.split(QLatin1Char('.')), 0) + (descriptor.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
        }
        // Ties keep database order, which is insertion order.
        order << QStringLiteral("t0._rowid");
        result.selectSql = QStringLiteral("SELECT t0._rowid FROM %1 AS t0%2 ORDER BY %3").arg(table, where, order.join(QStringLiteral(", ")));
        // The count reuses the same WHERE text, and sorting adds no parameters, so both statements
        // take the same bindings.
        result.countSql = QStringLiteral("SELECT COUNT(*) FROM %1 AS t0%2").arg(table, where);
        result.parameters = std::move(parameters_);
        // Coming from a set, the class indexes are ascending and free of duplicates.
        result.classes.assign(classes_.begin(), classes_.end());
        return result;
    }

private:
    // A row source in the SQL being built: the table alias and the index of the class its rows
    // belong to.
    struct Scope {
        QString alias;
        int cls;
    };
    using Leaf = std::function<QString(const Scope&, const ClassSchema&, const Property&)>;

    [[noreturn]] void fail(const QString& why) const { throw StoreError(why); }

    // The evaluated object is t0, so the first generated alias is t1. Nested subqueries refer to
    // rows of the outer ones, so a repeated alias would hide the row meant.
    QString alias() { return QStringLiteral("t%1").arg(++aliases_); }

    // Parameters are reserved before a key path is walked, so the value for an absent link can
    // name the slot; the leaf fills in the property it is compared with.
    int reserve(const Operand& operand, PropertyType type, bool count)
    {
        // The slot number is the position here plus one and can differ from the argument order. In
        // SUBQUERY(items, $x, $x.name == %@).@count > %@ the count is reserved first, so ?1 takes
        // argument 1 and ?2 takes argument 0.
        parameters_.push_back({operand.argument, operand.literal, type, count, QString()});
        return int(parameters_.size());
    }

    static QString slot(int number) { return QStringLiteral("?%1").arg(number); }

    const Property& property(const Scope& scope, const QString& name) const
    {
        const auto& cls = schema_.objectClass(scope.cls);
        const Property* found = cls.property(name);
        if (!found)
            fail(QStringLiteral("Unknown property \"%1\" of class %2").arg(name, cls.name()));
        return *found;
    }

    QString node(const Node& n)
    {
        switch (n.kind) {
        case Node::And: {
            QStringList parts;
            for (const auto& child : n.children)
                parts << QLatin1Char('(') + node(*child) + QLatin1Char(')');
            return parts.join(QStringLiteral(" AND "));
        }
        case Node::Compare: return compare(n);
        case Node::Count: return count(n);
        case Node::Subquery: return subquery(n);
        }
        return {};
    }

    // A path without a variable starts at the evaluated object even inside a subquery, so an inner
    // condition can refer to both the element and the outer object.
    Scope start(const KeyPath& path) const
    {
        if (path.variable.isEmpty())
            return root_;
        const auto it = variables_.find(path.variable);
        if (it == variables_.end())
            fail(QStringLiteral("Unknown variable %1").arg(path.variable));
        return it->second;
    }

    QString compare(const Node& n)
    {
        if (n.op != Op::Equal && n.op != Op::NotEqual)
            fail(QStringLiteral("Key paths compare only with ==, = and !="));
        const bool equal = n.op == Op::Equal;
        const QString is = QLatin1String(equal ? " IS " : " IS NOT ");
        // A nil written in the text becomes NULL in the SQL and reserves no parameter, so number
        // stays 0 and must not be used as a slot.
        const bool nilLiteral = n.right.argument < 0 && isNull(n.right.literal);
        // SQL IS treats NULL as a value, which gives nil its predicate meaning on both sides.
        const int number = nilLiteral ? 0 : reserve(n.right, PropertyType::String, false);
        QString absent;  // the result when an absent link makes the left side nil
        // With a nil left side, == nil gives 1 and != nil gives 0. An argument is decided when
        // bound, as in (?1 IS NULL). Any other literal differs from nil, so == gives 0 and !=
        // gives 1.
        if (nilLiteral || n.right.argument >= 0)
            absent = nilLiteral ? QString::number(int(equal)) : QLatin1Char('(') + slot(number) + is + QStringLiteral("NULL)");
        else
            absent = QString::number(int(!equal));
        return walk(start(n.path), n.path.components, 0, [&](const Scope& s, const ClassSchema& cls, const Property& p) {
            if (p.isToMany())
                fail(QStringLiteral("%1.%2 is a list; compare its @count or use SUBQUERY").arg(cls.name(), p.name));
            const QString column = s.alias + QLatin1Char('.') + quoted(p.name);
            if (nilLiteral)
                return column + is + QStringLiteral("NULL");
            Parameter& parameter = parameters_[size_t(number - 1)];
            parameter.type = p.type;
            parameter.property = cls.name() + QLatin1Char('.') + p.name;
            // Literals are settled at compile time. Arguments have no value yet, so check() tests
            // them against the type and name stored here.
            if (n.right.argument < 0 && (p.type == PropertyType::Link || !matchesType(n.right.literal, p.type)))
                fail(QStringLiteral("%1 cannot be compared with %2").arg(parameter.property, describe(n.right.literal)));
            return column + is + slot(number);
        }, absent);
    }

    // The last argument of walk() takes the count behind an absent link as 0, so @count > %@ gets
    // the fallback (0 > ?1).
    QString count(const Node& n)
    {
        const int number = reserve(n.right, PropertyType::Integer, true);
        const QString op = QLatin1Char(' ') + QLatin1String(sqlOperator(n.op)) + QLatin1Char(' ');
        return walk(start(n.path), n.path.components, 0, [&](const Scope& s, const ClassSchema& cls, const Property& p) {
            parameters_[size_t(number - 1)].property = cls.name() + QLatin1Char('.') + p.name;
            return QLatin1Char('(') + toMany(s, cls, p, QString(), QString(), QString()) + QLatin1Char(')') + op + slot(number);
        }, QStringLiteral("(0") + op + slot(number) + QLatin1Char(')'));
    }

    QString subquery(const Node& n)
    {
        if (variables_.count(n.variable))
            fail(QStringLiteral("Variable %1 is already in use").arg(n.variable));
        const int number = reserve(n.right, PropertyType::Integer, true);
        const QString op = QLatin1Char(' ') + QLatin1String(sqlOperator(n.op)) + QLatin1Char(' ');
        return walk(start(n.path), n.path.components, 0, [&](const Scope& s, const ClassSchema& cls, const Property& p) {
            parameters_[size_t(number - 1)].property = cls.name() + QLatin1Char('.') + p.name;
            if (!p.isToMany())
                fail(QStringLiteral("%1.%2 is not a list").arg(cls.name(), p.name));
            const QString element = alias();
            // The variable exists only while the inner condition is built. Erasing it lets a later
            // sibling subquery reuse the name, while a nested one that repeats it fails the check
            // above.
            variables_[n.variable] = Scope{element, p.targetClass};
            const QString inner = node(*n.inner);
            variables_.erase(n.variable);
            return QLatin1Char('(') + toMany(s, cls, p, QStringLiteral("COUNT(*)"), element, inner) + QLatin1Char(')') + op + slot(number);
        }, QStringLiteral("(0") + op + slot(number) + QLatin1Char(')'));
    }

    // SELECT `what` over the elements of a list or inverse link; with `element` set, only those
    // elements (aliased `element`) that satisfy `condition`. An empty `what` counts the elements.
    QString toMany(const Scope& s, const ClassSchema& cls, const Property& p, const QString& what, const QString& element, const QString& condition)
    {
        if (!p.isToMany())
            fail(QStringLiteral("%1.%2 is not a list").arg(cls.name(), p.name));
        // Changes in the element class can alter the result, and a plain count has no further
        // walk() step that would record it.
        classes_.insert(p.targetClass);
        const QString target = quoted(schema_.objectClass(p.targetClass).name());
        const QString entries = alias();
        if (p.type == PropertyType::List) {
            const QString table = listTable(cls.name(), p.name);
            // This counts list entries, so an object that appears twice in the list counts twice.
            if (element.isEmpty())
                return QStringLiteral("SELECT COUNT(*) FROM %1 %2 WHERE %2.owner = %3._rowid").arg(table, entries, s.alias);
            // The pieces go in through one multi-argument arg() call, which substitutes in a
            // single pass, so a % inside inserted text is not taken for a place marker.
            return QStringLiteral("SELECT %1 FROM %2 %3 JOIN %4 %5 ON %5._rowid = %3.target WHERE %3.owner = %6._rowid AND (%7)")
                .arg(what, table, entries, target, element, s.alias, condition);
        }
        // An inverse link is read from the list table of the property it originates from, in the
        // opposite direction: the current row is matched as target and the owners are the
        // elements.
        const auto& origin = schema_.objectClass(p.targetClass);
        const QString table = listTable(origin.name(), origin.properties()[size_t(p.originIndex)].name);
        // An owner may hold the same target in several entries. DISTINCT counts it once here, and
        // IN has the same effect in the query below.
        if (element.isEmpty())
            return QStringLiteral("SELECT COUNT(DISTINCT %2.owner) FROM %1 %2 WHERE %2.target = %3._rowid").arg(table, entries, s.alias);
        return QStringLiteral("SELECT %1 FROM %2 %3 WHERE %3._rowid IN (SELECT %4.owner FROM %5 %4 WHERE %4.target = %6._rowid) AND (%7)")
            .arg(what, target, element, entries, table, s.alias, condition);
    }

    // Follows `components` from `scope`: links as correlated scalar subqueries (an absent link
    // yields `absent`), lists and inverse links as ANY. `leaf` builds the test on the last property.
    QString walk(const Scope& scope, const QStringList& components, int i, const Leaf& leaf, const QString& absent)
    {
        const auto& cls = schema_.objectClass(scope.cls);
        const Property& p = property(scope, components[i]);
        classes_.insert(scope.cls);
        if (i == components.size() - 1)
            return leaf(scope, cls, p);
        if (p.isScalar())
            fail(QStringLiteral("%1.%2 is not a link").arg(cls.name(), p.name));
        const Scope next{alias(), p.targetClass};
        const QString target = quoted(schema_.objectClass(p.targetClass).name());
        // The inner test is built first and wrapped afterwards, so the SQL grows from the last
        // property outwards. For image.name == %@ the leaf, quoting aside, is t1.name IS ?1, which
        // becomes the selected value of a subquery over t1.
        const QString inner = walk(next, components, i + 1, leaf, absent);
        // A link that points nowhere leaves the scalar subquery without a row and therefore NULL,
        // which COALESCE replaces with a definite value.
        if (p.type == PropertyType::Link) {
            bool toOne = true;
            for (int j = i + 1; j < components.size() - 1; ++j) {
                const Property* step = schema_.objectClass(p.targetClass).property(components[j]);
                toOne = toOne && step && !step->isToMany();
            }
            return QStringLiteral("COALESCE((SELECT %1 FROM %2 %3 WHERE %3._rowid = %4.%5), %6)")
                .arg(inner, target, next.alias, scope.alias, quoted(p.name), toOne ? absent : QStringLiteral("0"));
        }
        // EXISTS looks only for a row, so the selected 1 is arbitrary, and an empty list makes the
        // test false.
        return QStringLiteral("EXISTS(") + toMany(scope, cls, p, QStringLiteral("1"), next.alias, inner) + QLatin1Char(')');
    }

    // Each link step becomes a correlated scalar subquery, which must yield one value, so lists
    // are refused along the way. An absent link gives NULL, which SQLite puts before other values
    // in ascending order.
    QString sortValue(const Scope& scope, const QStringList& components, int i)
    {
        const auto& cls = schema_.objectClass(scope.cls);
        const Property& p = property(scope, components[i]);
        classes_.insert(scope.cls);
        if (i == components.size() - 1) {
            if (!p.isScalar())
                fail(QStringLiteral("Cannot sort by %1.%2, which is not a value").arg(cls.name(), p.name));
            return scope.alias + QLatin1Char('.') + quoted(p.name);
        }
        if (p.type != PropertyType::Link)
            fail(QStringLiteral("Cannot sort through %1.%2, which is not a link").arg(cls.name(), p.name));
        const Scope next{alias(), p.targetClass};
        return QStringLiteral("(SELECT %1 FROM %2 %3 WHERE %3._rowid = %4.%5)")
            .arg(sortValue(next, components, i + 1), quoted(schema_.objectClass(p.targetClass).name()), next.alias, scope.alias, quoted(p.name));
    }

    const Schema& schema_;
    Scope root_;
    std::map<QString, Scope> variables_;
    std::vector<Parameter> parameters_;
    std::set<int> classes_;
    int aliases_ = 0;
};

} // namespace

void CompiledQuery::check(const std::vector<Value>& arguments) const
{
    // The count has to be checked first, because the loop below indexes arguments by p.argument.
    if (int(arguments.size()) != argumentCount)
        throw StoreError(QStringLiteral("Predicate takes %1 arguments, %2 given").arg(argumentCount).arg(arguments.size()));
    for (const Parameter& p : parameters) {
        if (p.argument < 0)
            continue;
        const Value& value = arguments[size_t(p.argument)];
        // A count accepts only a 64-bit integer and no nil. A property comparison accepts nil too,
        // since IS handles NULL on either side.
        const bool fits = p.count ? std::holds_alternative<std::int64_t>(value) : (isNull(value) || matchesType(value, p.type));
        if (!fits)
            throw StoreError(QStringLiteral("Argument %1 (%2) cannot be compared with %3").arg(p.argument + 1).arg(describe(value), p.property));
    }
}

void CompiledQuery::bind(Statement& statement, const std::vector<Value>& arguments) const
{
    check(arguments);
    for (size_t i = 0; i < parameters.size(); ++i) {
        const Parameter& p = parameters[i];
        // A slot that occurs twice in the SQL, as in a comparison and its fallback (?1 IS NULL),
        // is bound once, because the SQL refers to parameters by number.
        statement.bind(int(i + 1), p.argument < 0 ? p.literal : arguments[size_t(p.argument)]);
    }
}

std::shared_ptr<const CompiledQuery> QueryCache::compiled(int classIndex, const Query& query)
{
    QString key = QString::number(classIndex) + QLatin1Char('\n') + query.predicate;
    for (const auto& descriptor : query.sort)
        key += QLatin1Char('\n') + descriptor.key + (descriptor.ascending ? QLatin1Char('+') : QLatin1Char('-'));
    std::lock_guard lock(mutex_);
    // operator[] inserts an empty entry before compilation. If compile() throws, that entry stays
    // null, so the next call with this key tries again and throws the same way instead of
    // returning null.
    auto& entry = compiled_[key];
    if (!entry)
        entry = std::make_shared<const CompiledQuery>(Compiler(schema_, classIndex).compile(query));
    return entry;
}

} // namespace velora::store::detail
