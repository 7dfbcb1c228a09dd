// The parser: statements and their parameters from the token stream, parse-time
// substitution, inclusion, definitions and conditions, and the compilation of one
// parameter text into an operand value.
//
// One HoParser exists per file being parsed; an include parses the included file
// with a new parser nested inside the current one. The parsers of one top-level
// parse share a HoParseContext: its `innermost` always points at the parser whose
// line errors belong to, and it counts the braces open and the text included
// across all of their files. A statement's parameters are first expanded into the
// parser's fifteen 2048-byte buffers (longer expansions are cut at the buffer
// size), then compiled into the statement's operands before its body is parsed,
// so a nested statement may reuse the buffers.
//
// Hostile text is bounded everywhere recursion could run away: brace nesting
// (across includes), include nesting, cycles of includes, the total text included
// by one top-level parse, nested <...> substitutions and nested operand
// expressions each have a limit with its own error message.
#include "script/parser.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "engine/resource_archive.h"
#include "engine/utf.h"
#include "script/compiler.h"
#include "script/lexer.h"
#include "script/runtime.h"

namespace {

constexpr int kParameterSlots = 15;
constexpr size_t kParameterSize = 2048;     // including the terminator
constexpr size_t kTemplateNameSize = 260;   // including the terminator
constexpr int kMaxBraceDepth = 200;
constexpr int kMaxIncludeDepth = 32;
constexpr int kMaxSubstitutionDepth = 16;
constexpr int kMaxOperandDepth = 64;
// What one top-level parse may include: each included parse costs its length
// plus a fixed amount, so neither big files nor many small ones can run away.
constexpr size_t kIncludeBudget = size_t(64) << 20;
constexpr size_t kIncludeCost = 4096;

}  // namespace

struct HoParser;

// One top-level parse: what the parsers of the files it includes share. A call of
// parseSource or includeScript while none runs starts one and ends it on return;
// the includes and templates it parses join it. The runtime points at it
// meanwhile, so that compile-time errors find the file and line being parsed.
struct HoParseContext {
    HoParser* innermost = nullptr;  // the parser of the file being parsed now
    int braceDepth = 0;             // braces open across every file of the parse
    size_t includedCost = 0;        // what the parse has included so far
    bool budgetReported = false;    // "Too much included script text" was said
};

// The parser of one file.
struct HoParser {
    HoParser(HoParseContext* parse, HoScript* owner, HoScriptSource* file,
             const HoNamesContext* context)
        : parse(parse), script(owner), source(file), names(context), tokens(file->text) {}

    HoParseContext* parse;
    HoScript* script;
    HoScriptSource* source;
    const HoNamesContext* names;
    HoParser* outer = nullptr;
    HoTokenStream tokens;
    HoToken token;       // the current token, unless atEnd
    bool atEnd = false;
    int32_t callIndex = 0;
    char parameters[kParameterSlots][kParameterSize];
    size_t lengths[kParameterSlots] = {};

    std::string_view parameter(int i) const { return {parameters[i], lengths[i]}; }
};

namespace {

void reportError(const HoScript* script, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void reportError(const HoScript* script, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    script->runtime->reportErrorV(script, currentParsePlace(script->runtime), format, arguments);
    va_end(arguments);
}

// Parses the script file `name` inside `parse` (see includeScript).
bool includeFile(HoParseContext* parse, HoScript* script, HoStatementList* list, HoSymbol* name,
                 const HoNamesContext* names, int declarationLevel, bool reportMissing);

void advance(HoParser* p) { p->atEnd = !p->tokens.next(&p->token); }

char firstChar(const HoParser* p) { return p->atEnd ? '\0' : p->token.text[0]; }

// comment: ';' { token } end-of-line   (the end-of-line token is left current)
void skipLine(HoParser* p) {
    while (!p->atEnd && !p->token.endOfLine) {
        advance(p);
    }
}

// ---- Text buffers ----

// A bounded output text: what does not fit is dropped.
struct HoTextOutput {
    char* data;
    size_t capacity;  // characters, the terminator not counted
    size_t length = 0;

    bool full() const { return length >= capacity; }
    void append(std::string_view text) {
        const size_t room = capacity - length;
        const size_t n = text.size() < room ? text.size() : room;
        text.copy(data + length, n);
        length += n;
        data[length] = '\0';
    }
    std::string_view view() const { return {data, length}; }
};

// ---- Commands the parser treats specially ----

enum class Directive : uint8_t {
    none, include, includeForEach, def, ifdef, ifndef, fun, task, action, call, callFx,
    ifCommand, on,
};

struct DirectiveName {
    const char* text;
    Directive directive;
};

constexpr DirectiveName kDirectiveNames[] = {
    {"include", Directive::include}, {"include_for_each", Directive::includeForEach},
    {"def", Directive::def},         {"ifdef", Directive::ifdef},
    {"ifndef", Directive::ifndef},   {"fun", Directive::fun},
    {"task", Directive::task},       {"action", Directive::action},
    {"call", Directive::call},       {"call_fx", Directive::callFx},
    {"if", Directive::ifCommand},    {"on", Directive::on},
};
constexpr size_t kDirectiveCount = sizeof(kDirectiveNames) / sizeof(kDirectiveNames[0]);

Directive directiveOf(const HoSymbol* name) {
    static const std::array<const HoSymbol*, kDirectiveCount> symbols = [] {
        std::array<const HoSymbol*, kDirectiveCount> result{};
        for (size_t i = 0; i < kDirectiveCount; ++i) {
            result[i] = intern(kDirectiveNames[i].text);
        }
        return result;
    }();
    for (size_t i = 0; i < kDirectiveCount; ++i) {
        if (symbols[i] == name) {
            return kDirectiveNames[i].directive;
        }
    }
    return Directive::none;
}

// Directives that work at any declaration level.
bool anyLevel(Directive d) {
    return d == Directive::include || d == Directive::includeForEach || d == Directive::def ||
           d == Directive::ifdef || d == Directive::ifndef;
}

// The declaration level a body is parsed at.
int bodyLevel(Directive d, int level) {
    if (d == Directive::task || d == Directive::action) {
        return 1;
    }
    return d == Directive::ifdef || d == Directive::ifndef ? level : 0;
}

// ---- Substitution ----

void substitute(HoParser* p, std::string_view text, HoTextOutput* out, int depth);

// The text an include_for_each pass or the scene gives a bare inner name, or null.
const char* namedText(const HoParser* p, std::string_view inner) {
    if (p->names != nullptr) {
        if (inner == "NAME" && p->names->name != nullptr) return p->names->name;
        if (inner == "BASE_NAME" && p->names->baseName != nullptr) return p->names->baseName;
        if (inner == "GROUP_NAME" && p->names->groupName != nullptr) return p->names->groupName;
    }
    if (inner == "SCENE_NAME" && p->script->name != nullptr) {
        return p->script->name->name;
    }
    return nullptr;
}

// The position of the '>' that closes the '<' at `open`, or npos.
size_t matchingAngle(std::string_view text, size_t open) {
    int nesting = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '<') {
            ++nesting;
        } else if (text[i] == '>' && --nesting == 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

// substitution: '<' inner '>'  — a context name, or an operand printed by value
void substituteInner(HoParser* p, std::string_view inner, HoTextOutput* out, int depth) {
    if (const char* text = namedText(p, inner)) {
        out->append(text);
        return;
    }
    if (depth >= kMaxSubstitutionDepth) {
        reportError(p->script, "Substitutions nested deeper than %d levels", kMaxSubstitutionDepth);
        return;
    }
    char work[kParameterSize];
    HoTextOutput expanded{work, kParameterSize - 1};
    work[0] = '\0';
    substitute(p, inner, &expanded, depth + 1);
    HoValue operand;
    compileOperand(p->script, expanded.view(), &operand, true, nullptr, HO_KIND_NONE);
    const HoValue* value = evaluate(p->script, &operand, false);
    if (value != nullptr && value->type != HoValueType::none) {
        std::string printed;
        printValue(value, printed);
        out->append(printed);
    }
}

// parameter: { char | '<' inner '>' }   ("<" at the end, "<=" and "<>" are text)
void substitute(HoParser* p, std::string_view text, HoTextOutput* out, int depth) {
    size_t i = 0;
    while (i < text.size() && !out->full()) {
        const bool literal = text[i] != '<' || i + 1 >= text.size() || text[i + 1] == '=' ||
                             text[i + 1] == '>';
        if (literal) {
            out->append(text.substr(i, 1));
            ++i;
            continue;
        }
        const size_t close = matchingAngle(text, i);
        if (close == std::string_view::npos) {  // unclosed: the rest is plain text
            out->append(text.substr(i));
            return;
        }
        substituteInner(p, text.substr(i + 1, close - i - 1), out, depth);
        i = close + 1;
    }
}

void expandParameter(HoParser* p, std::string_view token, int slot) {
    HoTextOutput out{p->parameters[slot], kParameterSize - 1};
    p->parameters[slot][0] = '\0';
    substitute(p, token, &out, 0);
    p->lengths[slot] = out.length;
}

// ---- Statements ----

void parseList(HoParser* p, HoStatementList* target, int level, bool insideBraces);

// parameters: { token }  up to the end of the line, a '{' or '}' token, or a comment.
// Parameters of discarded code (no target) are counted but not expanded.
int collectParameters(HoParser* p, bool expand) {
    int given = 0;
    bool reported = false;
    while (!p->atEnd && !p->token.endOfLine) {
        const char c = p->token.text[0];
        if (c == '{' || c == '}') {
            break;
        }
        if (c == ';') {
            skipLine(p);
            break;
        }
        if (given < kParameterSlots) {
            p->lengths[given] = 0;
            if (expand) {
                expandParameter(p, p->token.text, given);
            }
            ++given;
        } else if (!reported) {
            reported = true;
            reportError(p->script, "%s", "Too many command parameters");
        }
        advance(p);
    }
    return given;
}

// Pads the parameters up to the command's count and drops surplus ones.
int applyArity(HoParser* p, const HoFunction* command, int given) {
    const int minimum = command->argumentCount % 100;
    int count = given;
    if (command->argumentCount < 100 && given > minimum) {
        reportError(p->script, "%s", "Too many command parameters");
        count = minimum;
    }
    for (int i = count; i < minimum && i < kParameterSlots; ++i) {
        p->parameters[i][0] = '\0';
        p->lengths[i] = 0;
    }
    return count > minimum ? count : (minimum < kParameterSlots ? minimum : kParameterSlots);
}

// Skips a body without parsing it: tokens up to the matching '}'.
void skipBody(HoParser* p) {
    int depth = 1;
    while (!p->atEnd) {
        const char c = firstChar(p);
        if (c == ';') {
            skipLine(p);
            continue;
        }
        advance(p);
        if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return;
        }
    }
    reportError(p->script, "%s", "Expected }");
}

// body: '{' list '}'   (the '{' token is already consumed)
void parseBody(HoParser* p, HoStatementList* target, int level) {
    if (p->parse->braceDepth >= kMaxBraceDepth) {
        reportError(p->script, "Braces nested deeper than %d levels", kMaxBraceDepth);
        skipBody(p);
        return;
    }
    ++p->parse->braceDepth;
    parseList(p, target, level, true);
    --p->parse->braceDepth;
}

HoStatement* makeStatement(HoParser* p, int32_t command, int count, int32_t line, bool body) {
    HoStatement* statement = p->script->newStatement(count + (body ? 1 : 0));
    statement->info = HoStatementInfo::pack(line, p->source->id, count, command);
    if (body) {
        statement->operands[count] = {HoValueType::block, 0.0f, p->script->newList()};
    }
    return statement;
}

HoStatementList* blockOf(HoStatement* statement, int count) {
    return static_cast<HoStatementList*>(statement->operands[count].object);
}

// The checks of operator and formal-parameter texts before compiling.
void checkParameters(HoParser* p, Directive directive, int given, int count) {
    const auto invalidOperator = [&](int i) {
        return p->lengths[i] > 0 && !isValidOperator(p->parameter(i));
    };
    if (directive == Directive::ifCommand && given >= 2 && invalidOperator(1)) {
        reportError(p->script, "%s", "Invalid operator");
    } else if (directive == Directive::on && given >= 4 && p->parameter(1) == "if" &&
               invalidOperator(3)) {
        reportError(p->script, "%s", "Invalid operator");
    } else if (directive == Directive::fun) {
        for (int i = 1; i < count; ++i) {
            if (p->lengths[i] == 0 || p->parameters[i][0] != '%') {
                reportError(p->script, "%s", "Formal function parameters must start with %");
            }
        }
    }
}

void compileParameters(HoParser* p, HoStatement* statement, int count, Directive directive,
                       bool implicitCall) {
    HoScript* global = p->script->runtime->globalScript.get();
    for (int i = 0; i < count; ++i) {
        HoScript* scope = nullptr;
        int32_t kind = HO_KIND_NONE;
        if (i == 0 && directive == Directive::call) {
            kind = HO_KIND_FUNCTION;
            scope = implicitCall ? global : nullptr;
        } else if (i == 1 && directive == Directive::callFx) {
            kind = HO_KIND_FUNCTION;
        }
        compileOperand(p->script, p->parameter(i), &statement->operands[i], false, scope, kind);
    }
}

// Keeps an implicit call whose word named a global function, for the content
// check to judge once every script is compiled.
void noteImplicitCall(HoScript* script, const HoStatement* statement) {
    const HoValue& target = statement->operands[0];
    const auto* cell = target.type == HoValueType::reference
                           ? static_cast<const HoValue*>(target.object)
                           : nullptr;
    if (cell == nullptr || cell->type != HoValueType::function) return;
    const auto* function = static_cast<const HoFunction*>(cell->object);
    script->runtime->implicitCalls.push_back({script, statement, cell, function->name});
}

struct StatementHead {
    int32_t index;
    const HoFunction* command;
    Directive directive;
    bool implicitCall;
    int given;
    int count;
    int32_t line;
    bool hasBody;
};

// An ordinary statement: appended, compiled, and its body parsed into its block.
void addStatement(HoParser* p, HoStatementList* target, const StatementHead& head, int level) {
    HoScript* script = p->script;
    const bool takesBody = head.command->takesBody;
    HoStatement* statement = makeStatement(p, head.index, head.count, head.line, takesBody);
    target->append(statement);
    checkParameters(p, head.directive, head.given, head.count);
    HoStatementList* body = takesBody ? blockOf(statement, head.count) : nullptr;
    HoStatementList* savedRoot = script->currentRootBlock;
    HoStatement* savedStatement = script->currentStatement;
    if (takesBody && head.command->declarationLevel) {
        script->currentRootBlock = body;  // formal parameters take the first slots
    }
    script->currentStatement = statement;
    compileParameters(p, statement, head.count, head.directive, head.implicitCall);
    if (head.implicitCall && script->runtime->noteImplicitCalls) {
        noteImplicitCall(script, statement);
    }
    script->currentStatement = savedStatement;
    if (head.hasBody) {
        parseBody(p, body, bodyLevel(head.directive, level));
    }
    script->currentRootBlock = savedRoot;
}

// def name value [ body ]: assigns now; the body runs at once as a root block.
void defineVariable(HoParser* p, const StatementHead& head) {
    HoScript* script = p->script;
    HoStatement* statement = makeStatement(p, head.index, head.count, head.line, true);
    HoStatementList* body = blockOf(statement, head.count);
    HoStatementList* savedRoot = script->currentRootBlock;
    HoStatement* savedStatement = script->currentStatement;
    script->currentRootBlock = body;
    script->currentStatement = statement;
    HoValue* operands = statement->operands;
    compileOperand(script, p->parameter(0), &operands[0], true, nullptr, HO_KIND_NONE);
    compileOperand(script, p->parameter(1), &operands[1], false, nullptr, HO_KIND_NONE);
    HoValue* variable = evaluate(script, &operands[0], true);
    if (variable != nullptr) {
        copyValue(variable, evaluate(script, &operands[1], false));
    }
    script->currentStatement = savedStatement;
    if (head.hasBody) {
        parseBody(p, body, 0);
        HoScript* savedScript = script->runtime->currentScript;
        script->runtime->currentScript = script;
        executeList(script, body, true, false);  // keeps what def stored in a local
        script->runtime->currentScript = savedScript;
    }
    script->currentRootBlock = savedRoot;
}

// ifdef / ifndef a [op b] { body }: the body joins the enclosing list or is dropped.
void parseCondition(HoParser* p, HoStatementList* target, const StatementHead& head, int level) {
    HoScript* script = p->script;
    const std::string_view op = p->parameter(1);
    if (!op.empty() && !isValidOperator(op)) {
        reportError(script, "%s", "Invalid condition");
    }
    HoValue operands[3];
    for (int i = 0; i < 3; ++i) {
        compileOperand(script, p->parameter(i), &operands[i], false, nullptr, HO_KIND_NONE);
    }
    const bool holds =
        evaluateCondition(script, &operands[0], op.empty() ? nullptr : &operands[1], &operands[2]);
    const bool keep = holds == (head.directive == Directive::ifdef);
    if (head.hasBody) {
        parseBody(p, keep ? target : nullptr, level);
    }
}

// A template or include name, cut to the template-name buffer.
HoSymbol* includeName(std::string_view text) {
    return intern(text.substr(0, std::min(text.size(), kTemplateNameSize - 1)));
}

// The names one element gives an include_for_each template; false to skip it.
bool elementNames(const HoScriptHost::ElementInfo& info, std::string* name, std::string* base,
                  std::string* group) {
    if (info.name == nullptr || info.isTemplateCopy) {
        return false;
    }
    *name = info.name->name;
    *base = *name;
    *group = *name;
    if (info.array != nullptr) {
        const HoArray* array = info.array->array;
        if (array != nullptr && array->lowestIndex() >= 1 && info.index != array->lowestIndex()) {
            return false;
        }
        const size_t cut = name->rfind('_');
        if (cut != std::string::npos) {
            name->resize(cut);
        }
        *base = *name;
        *group = info.array->name != nullptr ? info.array->name->name : "";
        return true;
    }
    if (info.prefix != nullptr) {
        const std::string_view prefix = info.prefix->name;
        if (name->size() > prefix.size() && name->compare(0, prefix.size(), prefix) == 0) {
            *base = name->substr(prefix.size() + 1);
        }
    }
    return true;
}

// include_for_each list template: the template once per element of the list.
void includeForEach(HoParser* p, HoStatementList* target, int level) {
    HoScript* script = p->script;
    HoValue listOperand;
    compileOperand(script, p->parameter(0), &listOperand, true, nullptr, HO_KIND_NONE);
    std::vector<HoValue*> found;
    asList(script, &listOperand, &found);
    std::vector<HoValue> members;
    for (const HoValue* member : found) {
        if (member != nullptr && member->type == HoValueType::element) {
            members.push_back(*member);
        }
    }
    HoSymbol* templateName = includeName(p->parameter(1));
    HoScriptHost* host = script->runtime->host;
    for (const HoValue& member : members) {
        HoScriptHost::ElementInfo info;
        std::string name, base, group;
        if (host == nullptr || !host->elementInfo(member, &info) ||
            !elementNames(info, &name, &base, &group)) {
            continue;
        }
        const HoNamesContext names{name.c_str(), base.c_str(), group.c_str()};
        includeFile(p->parse, script, target, templateName, &names, level, true);
    }
}

// The command of the current token: its table index (advancing past the word), or
// the implicit call that keeps the word as its first parameter.
void readCommand(HoParser* p, StatementHead* head) {
    const HoSymbol* word = findSymbol(p->token.text);
    head->index = word != nullptr ? p->script->runtime->lookupCommand(word) : 0;
    head->implicitCall = head->index == 0;
    if (head->implicitCall) {
        head->index = p->callIndex;
    } else {
        advance(p);
    }
    head->command = head->index > 0 ? p->script->runtime->commands[head->index] : nullptr;
    head->directive = head->command != nullptr ? directiveOf(head->command->name) : Directive::none;
}

// statement: command { parameter } [ body ]
void parseStatement(HoParser* p, HoStatementList* target, int level) {
    StatementHead head{};
    head.line = p->tokens.lineNumber();
    readCommand(p, &head);
    head.given = collectParameters(p, target != nullptr && head.command != nullptr);
    head.hasBody = firstChar(p) == '{';
    if (head.hasBody) {
        advance(p);
    }
    if (head.command == nullptr) {
        if (head.hasBody) parseBody(p, nullptr, 0);
        return;
    }
    head.count = applyArity(p, head.command, head.given);
    const bool allowed = anyLevel(head.directive) || int(head.command->declarationLevel) == level;
    if (!allowed) {
        reportError(p->script, "%s", "This command cannot be used here!");
    }
    if (!allowed || target == nullptr) {
        if (head.hasBody) parseBody(p, nullptr, bodyLevel(head.directive, level));
        return;
    }
    switch (head.directive) {
    case Directive::include:
        includeFile(p->parse, p->script, target, includeName(p->parameter(0)), p->names, level,
                    true);
        break;
    case Directive::includeForEach:
        includeForEach(p, target, level);
        break;
    case Directive::def:
        defineVariable(p, head);
        return;
    case Directive::ifdef:
    case Directive::ifndef:
        parseCondition(p, target, head, level);
        return;
    default:
        addStatement(p, target, head, level);
        return;
    }
    if (head.hasBody) parseBody(p, nullptr, level);  // include directives have no body
}

// list: { end-of-line | comment | statement } [ '}' ]
void parseList(HoParser* p, HoStatementList* target, int level, bool insideBraces) {
    for (;;) {
        while (!p->atEnd && p->token.endOfLine) {
            advance(p);
        }
        if (p->atEnd) {
            if (insideBraces) {
                reportError(p->script, "%s", "Expected }");
            }
            return;
        }
        const char c = p->token.text[0];
        if (c == ';') {
            skipLine(p);
        } else if (c == '}') {
            advance(p);
            return;
        } else {
            parseStatement(p, target, level);
        }
    }
}

// ---- Includes ----

int parserDepth(const HoParseContext* parse) {
    int depth = 0;
    for (const HoParser* p = parse->innermost; p != nullptr; p = p->outer) {
        ++depth;
    }
    return depth;
}

bool beingParsed(const HoParseContext* parse, const HoScriptSource* source) {
    for (const HoParser* p = parse->innermost; p != nullptr; p = p->outer) {
        if (p->source == source) {
            return true;
        }
    }
    return false;
}

// Whether the source may be parsed inside the parse; reports why not.
bool mayInclude(HoParseContext* parse, HoScript* script, HoScriptSource* source) {
    const char* name = source->name != nullptr ? source->name->name : "";
    if (beingParsed(parse, source)) {
        reportError(script, "Script '%s' includes itself", name);
        return false;
    }
    if (parserDepth(parse) >= kMaxIncludeDepth) {
        reportError(script, "Includes nested deeper than %d levels - %s", kMaxIncludeDepth, name);
        return false;
    }
    if (parse->innermost != nullptr && parse->includedCost > kIncludeBudget) {
        if (!parse->budgetReported) {
            parse->budgetReported = true;
            reportError(script, "Too much included script text - %s", name);
        }
        return false;
    }
    return true;
}

// Loads the script file `name` from the first script folder that has it.
HoScriptSource* loadSource(HoScriptRuntime* runtime, HoSymbol* name) {
    for (const std::string& folder : runtime->scriptFolders) {
        const std::string path = folder + "/" + name->name + ".script";
        KResourceBuffer buffer;
        if (loadResource(path.c_str(), &buffer)) {
            std::vector<char> text;
            appendTextAsUtf8({buffer.data.get(), buffer.size}, &text);
            return runtime->addSource(name, std::string(text.begin(), text.end()));
        }
    }
    return nullptr;
}

// Parses a whole source inside `parse` with a parser of its own, nested in the
// parser of the file that includes it.
void parseFile(HoParseContext* parse, HoScript* script, HoStatementList* list,
               HoScriptSource* source, const HoNamesContext* names, int declarationLevel) {
    parse->includedCost += source->text.size() + kIncludeCost;
    ++source->useCount;
    auto parser = std::make_unique<HoParser>(parse, script, source, names);
    parser->outer = parse->innermost;
    parser->callIndex = script->runtime->lookupCommand(intern("call"));
    parse->innermost = parser.get();
    advance(parser.get());
    parseList(parser.get(), list, declarationLevel, false);
    while (!parser->atEnd && parser->token.endOfLine) {  // a stray } stopped the list
        advance(parser.get());
    }
    if (!parser->atEnd) {
        reportError(script, "%s", "Unexpected end of script");
    }
    parse->innermost = parser->outer;
}

bool includeFile(HoParseContext* parse, HoScript* script, HoStatementList* list, HoSymbol* name,
                 const HoNamesContext* names, int declarationLevel, bool reportMissing) {
    HoScriptRuntime* runtime = script->runtime;
    if (!isContentPath(name->name)) {
        // The name becomes part of a path; one that climbs out of the script
        // folders would run script text from anywhere on the disk.
        reportError(script, "ERROR: Script '%s' is outside the game folder; not included",
                    name->name);
        return false;
    }
    HoScriptSource* source = runtime->findSource(name);
    if (source == nullptr) {
        source = loadSource(runtime, name);
    }
    if (source == nullptr) {
        if (reportMissing) {
            reportError(script, "ERROR: Script '%s' does not exist!", name->name);
        }
        return false;
    }
    if (!mayInclude(parse, script, source)) {
        return false;
    }
    parseFile(parse, script, list, source, names, declarationLevel);
    return true;
}

// Runs `parseWith` inside the top-level parse running in `runtime`, or inside a
// new one that ends when it returns.
template <typename Parse>
void inParse(HoScriptRuntime* runtime, Parse parseWith) {
    if (runtime->parse != nullptr) {
        parseWith(runtime->parse);
        return;
    }
    HoParseContext parse;
    runtime->parse = &parse;
    parseWith(&parse);
    runtime->parse = nullptr;
}

// ---- Operands ----

void compileAt(HoScript* script, std::string_view text, HoValue* destination, bool create,
               HoScript* scope, int32_t defaultKind, int depth);

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isWordChar(char c) {
    return c == '/' || c == '_' || c == '?' || isDigit(c) || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

int digitValue(char c, int base) {
    if (isDigit(c)) return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// number: ['-'] digit { digit | 'x' | '.' | '-' | 'f' | 't' | other }
float parseNumber(std::string_view text) {
    double value = 0.0, scale = 1.0, factor = 1.0, sign = 1.0;
    int base = 10;
    bool fraction = false;
    for (const char c : text) {
        const int digit = digitValue(c, base);
        if (digit >= 0) {
            if (fraction) {
                scale /= base;
                value += digit * scale;
            } else {
                value = value * base + digit;
            }
        } else if (c == '-') {
            sign = -sign;
        } else if (c == 'x') {
            base = 16;
        } else if (c == '.') {
            fraction = true;
        } else if (c == 'f' && base == 10) {
            factor *= 0.1;
        } else if (c == 't' && base == 10) {
            factor *= 0.01;
        }
    }
    const double result = sign * value * factor;
    if (!(std::fabs(result) <= FLT_MAX)) {
        return result < 0 ? -FLT_MAX : FLT_MAX;
    }
    return float(result);
}

HoValue nodeValue(HoValueType type, void* node) { return {type, 0.0f, node}; }

// member: object '.' name   (split at the last '.')
void compileMember(HoScript* script, std::string_view text, size_t dot, HoValue* destination,
                   HoScript* scope, int depth) {
    HoMemberNode* node = script->newMemberNode();
    compileAt(script, text.substr(0, dot), &node->object, false, scope, HO_KIND_NONE, depth + 1);
    compileAt(script, text.substr(dot + 1), &node->name, false, scope, HO_KIND_NONE, depth + 1);
    *destination = nodeValue(HoValueType::memberExpression, node);
}

// The '[' matching the ']' at `close` and the comma splitting its indices, if any.
bool findOpenBracket(std::string_view text, size_t close, size_t* open, size_t* comma) {
    int nesting = 0;
    *comma = std::string_view::npos;
    for (size_t i = close; i-- > 0;) {
        const char c = text[i];
        if (c == ']') {
            ++nesting;
        } else if (c == '[' && nesting-- == 0) {
            *open = i;
            return true;
        } else if (c == ',' && nesting == 0) {
            *comma = i;  // scanning backwards, the last one met is the leftmost
        }
    }
    return false;
}

// The base of an index expression: array name[] for a prefixed name, else the text.
void compileIndexBase(HoScript* script, std::string_view before, HoValue* base, HoScript* scope,
                      int32_t defaultKind, int depth) {
    size_t start = before.size();
    while (start > 0 && isWordChar(before[start - 1])) {
        --start;
    }
    const std::string arrayName = std::string(before) + "[]";
    if (start == 0) {
        reportError(script, "%s", "Invalid indexing - unknown array type");
        *base = resolveName(script, arrayName, scope, HO_KIND_NONE);
    } else if (kindOfPrefix(before[start - 1]) != HO_KIND_NONE || before[start - 1] == ':') {
        compileAt(script, arrayName, base, false, scope, defaultKind, depth + 1);
    } else {
        compileAt(script, before, base, false, scope, defaultKind, depth + 1);
    }
}

// index: base '[' [ first ',' ] second ']'
void compileIndex(HoScript* script, std::string_view text, size_t close, HoValue* destination,
                  HoScript* scope, int32_t defaultKind, int depth) {
    size_t open = 0, comma = 0;
    if (!findOpenBracket(text, close, &open, &comma)) {
        reportError(script, "%s", "Invalid indexing - missing [");
        return;
    }
    HoIndexNode* node = script->newIndexNode();
    compileIndexBase(script, text.substr(0, open), &node->base, scope, defaultKind, depth);
    const std::string_view inner = text.substr(open + 1, close - open - 1);
    if (comma != std::string_view::npos) {
        const size_t split = comma - open - 1;
        compileAt(script, inner.substr(0, split), &node->first, false, scope, HO_KIND_NONE,
                  depth + 1);
        compileAt(script, inner.substr(split + 1), &node->second, false, scope, HO_KIND_NONE,
                  depth + 1);
    } else {
        compileAt(script, inner, &node->second, false, scope, HO_KIND_NONE, depth + 1);
    }
    *destination = nodeValue(HoValueType::indexExpression, node);
}

// scoped: scope ( '::' | ':::' ) prefix name   (`colon` is the first ':' of "::")
void compileScoped(HoScript* script, std::string_view text, size_t colon, HoValue* destination,
                   bool create, HoScript* scope, int depth) {
    const bool creates = colon > 0 && text[colon - 1] == ':';
    const size_t prefixAt = colon + 2;
    const int32_t kind =
        prefixAt < text.size() ? kindOfPrefix(text[prefixAt]) : int32_t(HO_KIND_NONE);
    if (kind == HO_KIND_NONE) {
        reportError(script, "%s", "Invalid variable prefix");
        return;
    }
    const std::string_view name = text.substr(prefixAt + 1);
    if (!create && !creates && kind == HO_KIND_SCENE && (name.empty() || name[0] != '%')) {
        reportError(script, "%s",
                    "Dynamic scene variables are supported only in the form game::+%scene_name");
        return;
    }
    HoScopedNode* node = script->newScopedNode();
    const std::string_view left = text.substr(0, creates ? colon - 1 : colon);
    compileAt(script, left, &node->scope, false, scope, HO_KIND_SCENE, depth + 1);
    compileAt(script, name, &node->name, false, scope, HO_KIND_NONE, depth + 1);
    node->kind = kind;
    node->create = creates;
    *destination = nodeValue(HoValueType::scopedExpression, node);
}

enum class ExpressionKind : uint8_t { none, member, index, scoped };

// What the character at `i` makes of the text when met first from the end.
ExpressionKind expressionAt(std::string_view text, size_t i) {
    const char before = i > 0 ? text[i - 1] : '\0';
    if (text[i] == '.') return ExpressionKind::member;
    if (text[i] == ']' && before != '[') return ExpressionKind::index;
    if (text[i] == ':' && before == ':') return ExpressionKind::scoped;
    return ExpressionKind::none;
}

// Member, index and scoped expressions, found by scanning back from the end to
// the first '.', ']' or "::" (a quote ends the scan: quoted texts are constants).
bool compileExpression(HoScript* script, std::string_view text, HoValue* destination,
                       bool create, HoScript* scope, int32_t defaultKind, int depth) {
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] == '\'' || text[i] == '"') {
            return false;
        }
        const ExpressionKind kind = expressionAt(text, i);
        if (kind == ExpressionKind::none) {
            continue;
        }
        if (depth >= kMaxOperandDepth) {
            reportError(script, "Expression nested deeper than %d levels", kMaxOperandDepth);
        } else if (kind == ExpressionKind::member) {
            compileMember(script, text, i, destination, scope, depth);
        } else if (kind == ExpressionKind::index) {
            compileIndex(script, text, i, destination, scope, defaultKind, depth);
        } else {
            compileScoped(script, text, i - 1, destination, create, scope, depth);
        }
        return true;
    }
    return false;
}

// text: '"' chars '"'
void compileText(HoScript* script, std::string_view text, HoValue* destination) {
    std::string_view content = text.substr(1);
    if (text.size() >= 2 && text.back() == '"') {
        content.remove_suffix(1);
    } else {
        reportError(script, "%s", "Invalid text constant");
    }
    *destination = intern(content)->asValue;
}

void compileLocal(HoScript* script, std::string_view text, HoValue* destination) {
    HoValue* slot = localSlot(script, intern(text));
    if (slot != nullptr) {
        *destination = nodeValue(HoValueType::localReference, slot);
    }
}

// operand: none | number | expression | char | text | local | name
void compileAt(HoScript* script, std::string_view text, HoValue* destination, bool create,
               HoScript* scope, int32_t defaultKind, int depth) {
    *destination = HoValue{};
    if (text.empty() || text[0] == '?') {
        return;
    }
    if (text.size() >= 2 && text[0] == '[' && text[1] == ']') {
        reportError(script, "%s", "Null array constants are not supported");
        return;
    }
    if (isDigit(text[0]) || (text[0] == '-' && text.size() > 1 && isDigit(text[1]))) {
        *destination = {HoValueType::number, parseNumber(text), nullptr};
        return;
    }
    if (compileExpression(script, text, destination, create, scope, defaultKind, depth)) {
        return;
    }
    if (text[0] == '\'') {
        const float code = text.size() >= 2 ? float(static_cast<unsigned char>(text[1])) : 0.0f;
        *destination = {HoValueType::number, code, nullptr};
    } else if (text[0] == '"') {
        compileText(script, text, destination);
    } else if (text[0] == '%') {
        compileLocal(script, text, destination);
    } else {
        *destination = resolveName(script, text, scope, defaultKind);
    }
}

}  // namespace

// ---- Interface ----

HoErrorPlace currentParsePlace(const HoScriptRuntime* runtime) {
    const HoParseContext* parse = runtime != nullptr ? runtime->parse : nullptr;
    if (parse == nullptr || parse->innermost == nullptr) {
        return {};
    }
    return {parse->innermost->source, parse->innermost->tokens.lineNumber()};
}

bool isValidOperator(std::string_view text) {
    static constexpr std::string_view kOperators[] = {"=", ">=", ">", "<=", "<", "<>"};
    for (const std::string_view op : kOperators) {
        if (text == op) {
            return true;
        }
    }
    return false;
}

void compileOperand(HoScript* script, std::string_view text, HoValue* destination, bool create,
                    HoScript* explicitScope, int32_t defaultKind) {
    compileAt(script, text, destination, create, explicitScope, defaultKind, 0);
}

void parseSource(HoScript* script, HoStatementList* list, HoScriptSource* source,
                 const HoNamesContext* names, int declarationLevel) {
    if (script == nullptr || source == nullptr) {
        return;
    }
    inParse(script->runtime, [&](HoParseContext* parse) {
        parseFile(parse, script, list, source, names, declarationLevel);
    });
}

bool includeScript(HoScript* script, HoStatementList* list, HoSymbol* name,
                   const HoNamesContext* names, int declarationLevel, bool reportMissing) {
    if (script == nullptr || name == nullptr) {
        return false;
    }
    bool included = false;
    inParse(script->runtime, [&](HoParseContext* parse) {
        included = includeFile(parse, script, list, name, names, declarationLevel, reportMissing);
    });
    return included;
}

void compileSceneScript(HoScript* script, HoScriptSource* source) {
    if (script == nullptr || script->compiled) {
        return;
    }
    script->compiled = true;
    includeScript(script, &script->statements, intern("common_all"), nullptr, 1, true);
    parseSource(script, &script->statements, source, nullptr, 1);
    includeScript(script, &script->statements, intern("common_all_post"), nullptr, 1, true);
    declare(script, &script->statements);
}
