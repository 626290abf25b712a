#!/usr/bin/env python3
"""Fails on co_await full-expressions that GCC 12 miscompiles.

GCC 12 destroys some temporaries of a full-expression that holds a co_await twice (a QString
freed twice, a shared_ptr released twice). Reproduced with g++ 12.2 at -O0 to -O2:

  conditional   a ?: whose result is a class object:  co_await pick(c ? std::nullopt : std::optional<QString>(s))
  lambda        a closure that copies a capture:      co_await QtConcurrent::run([path] { ... })
  braced init   an aggregate built in braces:         co_await f(Options{.name = name})
  paren init    an aggregate built in parentheses:    co_await f(Options(name, 2))
                also a named one:                     Options options(name, co_await f())

  default arg   a braced default argument:            void f(Environment env = {}) awaited as co_await f()

Every statement that holds a co_await is scanned, from the ;, { or } (the end of a block) before
it. A default argument belongs to the caller's full-expression, so parameters are checked where
they are declared: `Environment env = Environment()` (value-initialised, no braces) is safe.
An aggregate built in parentheses is told from a constructor call by its name: the classes
defined in the tree's headers (and in the file itself) that declare no constructor, nothing
virtual, no private data member (Q_GADGET's members are private until a label) and no private,
protected or virtual base are aggregates, and so are their aliases (`using A = Agg;`,
`using S = Pair<QString>;`, `typedef Agg A;`, `typedef struct {...} A;`). `Name(args)`,
`Name<T>(args)` or `Name variable(args)` of one is flagged (`Name()` value-initialises and is
safe; a copy `Name(other)` is flagged too). Aggregates from other libraries (std::array, a Qt
struct) or a type deduced in a template are not seen.

  stored value  co_return of something that outlives the coroutine:  co_return entry.document;

QCoro's Task<T>::return_value (Debian's QCoro 0.x) takes an lvalue by forwarding reference and
moves from it, so `co_return member_;` or `co_return it->second;` empties what stays behind (a
cached document read once, then empty). Flagged: a member (a name ending in _), a member access,
a subscript, a parenthesised one `(member_)`, a ?: of two lvalues one of which is such
(`c ? a_ : b_`), a dereferenced iterator or pointer (`*it`: named like one, declared as one, or
set from find/begin/end or &x; QCoro copies through a pointer to const) and a name declared in
the function as a non-const reference (`auto& held = cache_[k]`, `for (auto& e : list_)`, a `T&`
parameter). Copy the value into a local first, or write std::move(...) where moving it is meant.
A plain local name is fine; a call returning a reference (map.at(k)) is not seen.
Objects created before the statement are safe: name the argument first, then await it.
References to named objects ([&x], cond ? a : b on two lvalues) and `this` are safe, but the
check cannot tell types, so it flags every ?:, every copying capture and every braced list in
such a full-expression; a line may opt out with a trailing comment "coawait-ok: <reason>".

Usage: check_coawait_temporaries.py [files or folders...]   (default: src native tests bench)
       check_coawait_temporaries.py --self-test FILE   (reports exactly its lines ending in "// flagged")
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h", ".hpp", ".cc")
DEFAULT_ROOTS = ["src", "native", "tests", "bench"]
OPT_OUT = "coawait-ok:"
BLOCK_KEYWORDS = {"else", "try", "do", "mutable", "noexcept", "const", "override", "final"}
CONDITION_KEYWORDS = {"if", "while", "switch", "for"}
IDENT = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")
LITERAL_START = re.compile(r"[/\"'R]")


def blank_literals(text):
    """Returns text with comments, string and character literals blanked (newlines kept),
    and the set of line numbers that carry the opt-out comment."""
    out = []
    opt_out_lines = set()
    i, n, line = 0, len(text), 1

    def keep_newlines(chunk):
        return "".join("\n" if ch == "\n" else " " for ch in chunk)

    while i < n:
        ch = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            if OPT_OUT in text[i:end]:
                opt_out_lines.add(line)
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            chunk = text[i:end]
            out.append(keep_newlines(chunk))
            line += chunk.count("\n")
            i = end
        elif ch == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            chunk = text[i:end]
            out.append('""' + keep_newlines(chunk[2:]))
            line += chunk.count("\n")
            i = end
        elif ch == '"' or (ch == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != ch and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(ch + " " * (j - i - 1) + ch)
            i = j + 1
        else:
            # Copy up to the next character that may start a comment or a literal.
            special = LITERAL_START.search(text, i + 1)
            end = special.start() if special else n
            chunk = text[i:end]
            line += chunk.count("\n")
            out.append(chunk)
            i = end
    return "".join(out), opt_out_lines


BLANKED = {}


def read_blanked(path):
    """blank_literals of a file's text, read once."""
    key = os.path.realpath(path)
    if key not in BLANKED:
        with open(path, encoding="utf-8", errors="replace") as f:
            BLANKED[key] = blank_literals(f.read())
    return BLANKED[key]


def matching(text, pos):
    """Index just past the bracket group that opens at pos."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = [pairs[text[pos]]]
    i = pos + 1
    while i < len(text) and stack:
        ch = text[i]
        if ch in pairs:
            stack.append(pairs[ch])
        elif ch in ")]}":
            stack.pop()
        i += 1
    return i


def previous_word(text, pos):
    """The token ending just before pos (skipping spaces): an identifier or one character."""
    j = pos - 1
    while j >= 0 and text[j].isspace():
        j -= 1
    if j < 0:
        return "", -1
    if text[j].isalnum() or text[j] == "_":
        k = j
        while k >= 0 and (text[k].isalnum() or text[k] == "_"):
            k -= 1
        return text[k + 1:j + 1], k + 1
    return text[j], j


def opens_block(text, brace):
    """True when the { at `brace` starts a compound statement (a body), not a braced list."""
    word, at = previous_word(text, brace)
    if word in (")", "]", ";", "{", "}", ":") or word in BLOCK_KEYWORDS or at < 0:
        return word != "{" or opens_block(text, at)
    # A trailing return type: `) -> QCoro::Task<T> {` or `) mutable -> T {`.
    head = text[max(0, brace - 300):brace]
    return re.search(r"[)\]]\s*(?:mutable\s*|noexcept\s*)*->\s*[\w:<>,\s*&]+$", head) is not None


def is_lambda_introducer(text, pos):
    """True when the [ at pos starts a lambda, not a subscript or an attribute."""
    if text.startswith("[[", pos):
        return False
    word, _ = previous_word(text, pos)
    if word and (word[-1].isalnum() or word[-1] == "_" or word in (")", "]")) and word not in ("return", "co_return", "co_await", "co_yield"):
        return False
    close = matching(text, pos)
    after = text[close:close + 40].lstrip()
    return after[:1] in ("(", "{", "<") or after.startswith("mutable") or after.startswith("->")


def copying_captures(capture_list):
    """The captures of a lambda that copy something (everything but &, &x, &x = e and this)."""
    parts = [p.strip() for p in top_level_split(capture_list)]
    return [p for p in parts if p and not p.startswith("&") and p != "this"]


def matching_backwards(text, pos):
    """Index of the bracket that opens the group closing at pos (-1 when unbalanced)."""
    close = text[pos]
    open_of = {")": "(", "]": "[", "}": "{"}[close]
    depth, i = 1, pos - 1
    while i >= 0:
        if text[i] == close:
            depth += 1
        elif text[i] == open_of:
            depth -= 1
            if depth == 0:
                return i
        i -= 1
    return -1


LAMBDA_SPECIFIERS = re.compile(r"(?:\s*(?:mutable|constexpr|consteval|noexcept|static)\b)*\s*(?:->[^;{}()]*)?\s*$")


def is_lambda_body(text, brace):
    """True when the { at `brace` opens a lambda's body: `[...] {`, `[...](...) mutable -> T {`."""
    window = max(0, brace - 300)
    specifiers = LAMBDA_SPECIFIERS.search(text, window, brace)
    j = specifiers.start() if specifiers else brace
    while j > 0 and text[j - 1].isspace():
        j -= 1
    if j > 0 and text[j - 1] == ")":
        j = matching_backwards(text, j - 1)
        while j > 0 and text[j - 1].isspace():
            j -= 1
    if j > 0 and text[j - 1] == ">":
        # A template lambda: []<typename T>(T value) { ... }.
        depth, k = 0, j - 1
        while k >= 0:
            if text[k] == ">":
                depth += 1
            elif text[k] == "<":
                depth -= 1
                if depth == 0:
                    break
            elif text[k] in ";{}":
                return False
            k -= 1
        j = k
        while j > 0 and text[j - 1].isspace():
            j -= 1
    if j <= 0 or text[j - 1] != "]":
        return False
    opening = matching_backwards(text, j - 1)
    return opening >= 0 and is_lambda_introducer(text, opening)


def statement_start(text, pos):
    """Start of the full-expression holding pos, and the limit of its condition when it is one."""
    i = pos - 1
    while i >= 0:
        ch = text[i]
        if ch in ")]}":
            # Skip back over a balanced group; a block's closing brace ends the statement before.
            opening = matching_backwards(text, i)
            if ch == "}" and opening >= 0 and opens_block(text, opening) and not is_lambda_body(text, opening):
                return i + 1, None
            i = opening - 1
            continue
        if ch == ";":
            return i + 1, None
        if ch == "{" and opens_block(text, i):
            return i + 1, None
        if ch == "(":
            word, _ = previous_word(text, i)
            if word in CONDITION_KEYWORDS:
                return i + 1, matching(text, i) - 1
        i -= 1
    return 0, None


def statement_end(text, start, limit):
    i = start
    end = limit if limit is not None else len(text)
    while i < end:
        ch = text[i]
        if ch in "([":
            i = matching(text, i)
            continue
        if ch == "{":
            if opens_block(text, i) and limit is None and not inside_lambda_head(text, start, i):
                return i
            i = matching(text, i)
            continue
        if ch in ";}" or ch == ")":
            return i
        i += 1
    return end


def inside_lambda_head(text, start, brace):
    """True when the body at `brace` belongs to a lambda that starts after `start`."""
    head = text[start:brace]
    return re.search(r"\]\s*(\([^;{}]*\))?\s*(mutable\s*)?(noexcept\s*)?(->[^;{}]*)?$", head) is not None


def findings_in(text, start, end, aggregates):
    """The risky shapes between start and end, with the index of each; lambda bodies are skipped."""
    found = []
    i = start
    while i < end:
        ch = text[i]
        if ch == "?":
            found.append((i, "conditional operator (?:)"))
        elif ch == "[" and is_lambda_introducer(text, i):
            close = matching(text, i)
            copies = copying_captures(text[i + 1:close - 1])
            if copies:
                found.append((i, "lambda that copies " + ", ".join(copies)))
            # Skip the lambda's parameters and body: its statements are full-expressions of their own.
            j = close
            while j < end and text[j] != "{":
                if text[j] == "(":
                    j = matching(text, j)
                    continue
                j += 1
            i = matching(text, j) if j < end else end
            continue
        elif ch == "{" and not opens_block(text, i):
            found.append((i, "braced initialiser"))
        elif (ch.isalpha() or ch == "_") and not (text[i - 1].isalnum() or text[i - 1] == "_"):
            name = IDENT.match(text, i).group(0)
            built = parenthesised_initialiser(text, i, name) if name in aggregates else None
            if built is not None:
                found.append((i, f"parenthesised aggregate {name}{built}(...)"))
            i += len(name)
            continue
        i += 1
    return found


def parenthesised_initialiser(text, pos, name):
    """How the aggregate's name at pos is built from (arguments): "" for `Name(a, b)` or
    `Name<T>(a)`, " <variable>" for a declaration `Name variable(a, b)`; None when it is not."""
    word, _ = previous_word(text, pos)
    if word == "." or text[max(0, pos - 2):pos] == "->":
        return None  # a member function of that name
    i = pos + len(name)
    while i < len(text) and text[i].isspace():
        i += 1
    if text[i:i + 1] == "<":
        depth = 0
        while i < len(text):
            if text[i] == "<":
                depth += 1
            elif text[i] == ">":
                depth -= 1
                if depth == 0:
                    break
            elif text[i] in ";{}":
                return None
            i += 1
        i += 1
        while i < len(text) and text[i].isspace():
            i += 1
    variable = IDENT.match(text, i)
    declared = ""
    if variable:
        # A named one: `Name variable(a, b)`.
        declared = " " + variable.group(0)
        i = variable.end()
        while i < len(text) and text[i].isspace():
            i += 1
    if text[i:i + 1] != "(":
        return None
    rest = text[i + 1:i + 200].lstrip()
    return None if rest.startswith(")") else declared


def braced_default_arguments(text):
    """The braced default arguments of parameter lists: `= {}` or `= Type{...}` directly inside (...)."""
    found = []
    for match in re.finditer(r"=\s*(?:[\w:]+(?:<[^;{}()]*>)?\s*)?\{", text):
        if text[match.start() - 1:match.start()] in "=!<>+-*/%&|^":
            continue
        # The innermost open bracket before the = must be a parameter list's parenthesis.
        depth, i = 0, match.start() - 1
        while i >= 0:
            ch = text[i]
            if ch in ")]}":
                depth += 1
            elif ch in "([{":
                if depth == 0:
                    break
                depth -= 1
            elif ch == ";" and depth == 0:
                i = -1
                break
            i -= 1
        if i < 0 or text[i] != "(":
            continue
        word, _ = previous_word(text, i)
        if not (word[-1:].isalnum() or word[-1:] == "_") or word in CONDITION_KEYWORDS or word in (
                "return", "co_return", "co_await", "catch", "decltype", "sizeof", "noexcept"):
            continue
        found.append((match.start(), "braced default argument (write `= Type()`)"))
    return found


CLASS_HEAD = re.compile(
    r"\b(struct|class)\b\s*(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)?\s*(?:final\s*)?(:(?!:)[^;{}()]*)?\{")
ALIAS = re.compile(r"\busing\s+([A-Za-z_]\w*)\s*=\s*(?:typename\s+)?(?:const\s+)?(?:\w+\s*::\s*)*([A-Za-z_]\w*)"
                   r"\s*(?:<[^;{}]*>)?\s*;")
TYPEDEF = re.compile(r"\btypedef\s+(?:const\s+)?(?:struct\s+|class\s+|typename\s+)?(?:\w+\s*::\s*)*([A-Za-z_]\w*)"
                     r"\s*(?:<[^;{}]*>)?\s+(?:const\s+)?([A-Za-z_]\w*)\s*;")
# Qt's class macros that end with something other than a declaration's semicolon.
QT_MACRO = re.compile(r"(Q_[A-Z_]+)\b\s*(\((?:[^()]|\([^()]*\))*\))?\s*")


def is_aggregate(keyword, name, bases, body):
    """True when a class body declares no constructor, nothing virtual and no non-public data member
    (C++20's aggregate, which `Name(a, b)` initialises like `Name{a, b}`); `name` is None for an
    unnamed one."""
    if bases and any("virtual" in base or (not re.match(r"\s*public\b", base) and (
            keyword == "class" or re.match(r"\s*(private|protected)\b", base)))
            for base in top_level_split(bases.lstrip(":"))):
        return False
    public = keyword == "struct"
    for declaration in top_level_declarations(body):
        declaration = declaration.strip()
        while True:
            # Access labels and Qt's macros come before the declaration they lead into.
            access = re.match(r"(public|private|protected)\s*:(?!:)\s*", declaration)
            macro = QT_MACRO.match(declaration)
            if access:
                public = access.group(1) == "public"
                declaration = declaration[access.end():]
            elif macro:
                if macro.group(1) == "Q_OBJECT":
                    return False  # virtual functions
                if macro.group(1).startswith("Q_GADGET"):
                    public = False  # Q_GADGET ends in private:
                declaration = declaration[macro.end():]
            else:
                break
        if re.search(r"\b(virtual|override|final)\b", declaration):
            return False
        if name and re.search(r"(?<![~\w:.])" + name + r"\s*\(", declaration):
            return False  # a constructor
        if re.match(r"using\s+(?:[\w:]*::)?(\w+)\s*(?:<[^;]*>)?\s*::\s*\1\s*$", declaration):
            return False  # inherited constructors: `using Base::Base;`
        if not public and is_data_member(declaration):
            return False
    return True


def top_level_split(text):
    """The parts of text between its commas outside brackets (<...> too)."""
    parts, depth, current = [], 0, ""
    for ch in text:
        if ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += ch
    return parts + [current]


def top_level_declarations(body):
    """The member declarations of a class body: split at its top-level ;, access labels and bodies."""
    parts, current, i = [], "", 0
    while i < len(body):
        ch = body[i]
        if ch in "([{":
            close = matching(body, i)
            braced_value = ch == "{" and re.search(r"(=|\w|>)\s*$", current) and not re.match(
                r"\s*(struct|class|union|enum)\b", current) and not FUNCTION_TAIL.search(current)
            # A function or nested type body ends the declaration; a braced initialiser does not.
            ends = ch == "{" and not braced_value
            current += body[i:close] if ch != "{" else " {} "
            i = close
            if ends:
                parts.append(current)
                current = ""
            continue
        if ch == ";":
            parts.append(current)
            current = ""
        elif ch == ":" and re.search(r"\b(public|private|protected)\s*$", current) and body[i + 1:i + 2] != ":":
            parts.append(current + ":")
            current = ""
        else:
            current += ch
        i += 1
    parts.append(current)
    return parts


def is_data_member(declaration):
    """True for a non-static data member declaration (no function, type, alias or friend)."""
    if not declaration or re.match(r"(static|using|typedef|friend|enum|struct|class|union|template)\b", declaration):
        return False
    head = re.split(r"=|\{", declaration, maxsplit=1)[0]
    return "(" not in head or re.search(r"\(\s*\*", head) is not None


AGGREGATES = {}


def aggregate_names(paths, known=frozenset()):
    """Names of the aggregate classes defined in the files, and of the aliases that the files
    declare of these or of the `known` ones (through other aliases too)."""
    names, aliases = set(known), []
    for path in paths:
        key = os.path.realpath(path)
        if key not in AGGREGATES:
            AGGREGATES[key] = aggregates_defined(read_blanked(path)[0])
        names |= AGGREGATES[key][0]
        aliases += AGGREGATES[key][1]
    while True:
        added = {alias for alias, target in aliases if target in names} - names
        if not added:
            return names
        names |= added


def aggregates_defined(text):
    """The aggregate classes a text defines, and its aliases (`using A = B;`, `typedef B A;`,
    `typedef struct B {...} A;`) as (A, B) pairs."""
    names, aliases = set(), ALIAS.findall(text) + [(alias, target) for target, alias in TYPEDEF.findall(text)]
    for match in CLASS_HEAD.finditer(text):
        if re.search(r"\benum\s*$", text[max(0, match.start() - 20):match.start()]):
            continue
        brace = match.end() - 1
        close = matching(text, brace)
        body = text[brace + 1:close - 1]
        name = match.group(2)
        typedef = re.search(r"\btypedef\s*$", text[max(0, match.start() - 20):match.start()])
        declared = re.match(r"\s*([A-Za-z_]\w*)\s*;", text[close:]) if typedef else None
        if name is None and declared is None:
            continue  # an unnamed class of a variable or a member: never named again
        if is_aggregate(match.group(1), name, match.group(3), body):
            names.add(name or declared.group(1))
            if name and declared:
                aliases.append((declared.group(1), name))
    return names, aliases


STORED_LVALUE = re.compile(
    r"\**\s*(?:this\s*->\s*)?[A-Za-z_]\w*"  # a name, maybe dereferenced
    r"(?:\s*(?:\.|->)\s*[A-Za-z_]\w*|\s*\[[^;]*\])*$")  # then members or subscripts, no call
MEMBER_NAME = re.compile(r"\**\s*(?:this\s*->\s*)?[A-Za-z_]\w*_$")


ITERATOR_NAME = re.compile(r"(?:it|iter|[a-z]\w*(?:It|Iter)|\w+_it)$")
NOT_A_TYPE = {"return", "co_return", "co_await", "co_yield", "else", "case", "throw", "delete", "new", "goto", "do"}
FUNCTION_TAIL = re.compile(r"\)\s*(?:(?:const|noexcept|override|final|mutable|constexpr|&&|&)\s*)*"
                           r"(?:->[^;{}()]*)?$")


def function_start(text, pos):
    """Start of the parameter list of the function or lambda whose body holds pos (0 if none)."""
    depth, i = 0, pos - 1
    while i >= 0:
        ch = text[i]
        if ch == "}":
            depth += 1
        elif ch == "{":
            if depth:
                depth -= 1
            else:
                tail = FUNCTION_TAIL.search(text, max(0, i - 300), i)
                if tail:
                    close = text.rindex(")", tail.start(), tail.start() + 1)
                    opening = matching_backwards(text, close)
                    word, _ = previous_word(text, opening)
                    if opening >= 0 and word not in CONDITION_KEYWORDS and word != "catch":
                        return opening
        i -= 1
    return 0


def declaration_of(text, pos, name):
    """The type and initialiser of the last declaration of `name` before pos in its function
    (parameters included), or None."""
    pattern = re.compile(
        r"(?:(?<=[;{}(,])|^)\s*((?:(?:const|constexpr|static|volatile)\s+)*(?:::)?"
        r"(?:[A-Za-z_]\w*(?:\s*<[^;{}()]*>)?\s*::\s*)*[A-Za-z_]\w*(?:\s*<[^;{}()]*>)?"
        r"(?:\s*const)?\s*[*&]*\s*(?:const\s*)?)(?<!\w)" + re.escape(name) + r"\s*(?=[=;,)\[{(]|:(?!:))")
    last = None
    for match in pattern.finditer(text, function_start(text, pos), pos):
        words = re.findall(r"[A-Za-z_]\w*", match.group(1))
        if words and words[0] not in NOT_A_TYPE:
            last = match
    if last is None:
        return None
    initialiser = re.match(r"[^;]*", text[last.end():pos]).group(0)
    return last.group(1).strip(), initialiser


def refers_to_stored(text, pos, operand):
    """True when a co_return operand is an lvalue that outlives the coroutine (see above)."""
    operand = strip_parentheses(operand)
    branches = conditional_branches(operand)
    if branches:
        # Two lvalue branches make the ?: an lvalue: QCoro moves from the branch chosen.
        return all(STORED_LVALUE.fullmatch(strip_parentheses(b)) for b in branches) and any(
            refers_to_stored(text, pos, b) for b in branches)
    if not STORED_LVALUE.fullmatch(operand):
        return False
    if re.search(r"\.|->|\[", operand.replace("this->", "", 1)) or MEMBER_NAME.fullmatch(operand):
        return True
    name = IDENT.search(operand).group(0)
    declared = declaration_of(text, pos, name)
    kind, initialiser = declared if declared else ("", "")
    if kind.endswith("&") and not re.search(r"\bconst\b", kind):
        return True  # a non-const reference: to a member, an element or the caller's object
    if operand.startswith("*"):
        # QCoro copies from a const object: a pointer to const is safe.
        pointer = bool(re.search(r"\*\s*(?:const\s*)?$", kind)) and not re.match(
            r"(?:(?:static|constexpr)\s+)*const\b|[^*]*\bconst\s*\*", kind)
        return (ITERATOR_NAME.match(name) is not None or pointer
                or re.search(r"iterator|Iterator|shared_ptr|SharedPointer", kind) is not None
                or re.search(r"\b(?:find|find_if|begin|end|lower_bound|upper_bound)\s*\(|^\s*=\s*&", initialiser) is not None)
    return False


def strip_parentheses(operand):
    operand = operand.strip()
    while operand.startswith("(") and matching(operand, 0) == len(operand):
        operand = operand[1:-1].strip()
    return operand


def conditional_branches(operand):
    """The two results of a top-level ?: (None when the operand is none)."""
    depth, question = 0, -1
    for i, ch in enumerate(operand):
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif depth == 0 and ch == "?" and question < 0:
            question = i
        elif depth == 0 and ch == ":" and question >= 0 and operand[i - 1:i] != ":" and operand[i + 1:i + 2] != ":":
            return operand[question + 1:i], operand[i + 1:]
    return None


def stored_values_returned(text):
    """co_return statements whose operand is an lvalue that outlives the coroutine (see above)."""
    found = []
    for match in re.finditer(r"\bco_return\b([^;{}]*);", text):
        operand = match.group(1).strip()
        if operand and refers_to_stored(text, match.start(), operand):
            found.append((match.start(), "co_return of a stored value (QCoro moves from it): copy it into a local first"))
    return found


def co_await_positions(text):
    """Where the co_await expressions of a blanked text start (no `operator co_await`)."""
    return [match.start() for match in re.finditer(r"\bco_await\b", text)
            if previous_word(text, match.start())[0] != "operator"]


def check_file(path, aggregates):
    text, opt_out_lines = read_blanked(path)
    aggregates = aggregate_names([path], aggregates)
    problems, seen = [], set()
    positions = co_await_positions(text)
    for position in positions:
        start, limit = statement_start(text, position)
        end = statement_end(text, start, limit)
        for index, shape in findings_in(text, start, end, aggregates):
            line = text.count("\n", 0, index) + 1
            first_line = text.count("\n", 0, start) + 1
            last_line = text.count("\n", 0, end) + 1
            if any(n in opt_out_lines for n in range(first_line, last_line + 1)):
                continue
            if (line, shape) in seen:
                continue
            seen.add((line, shape))
            problems.append((line, shape))
    for index, shape in stored_values_returned(text):
        line = text.count("\n", 0, index) + 1
        if line not in opt_out_lines:
            problems.append((line, shape))
    for index, shape in braced_default_arguments(text):
        line = text.count("\n", 0, index) + 1
        if line not in opt_out_lines:
            problems.append((line, shape))
    return sorted(problems), len(positions)


def source_files(arguments):
    for argument in arguments:
        if os.path.isfile(argument):
            yield argument
            continue
        for folder, _, names in os.walk(argument):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(folder, name)


def self_test(path):
    with open(path, encoding="utf-8") as f:
        marked = {n for n, text in enumerate(f, start=1) if text.rstrip().endswith("// flagged")}
    reported = {line for line, _ in check_file(path, set())[0]}
    if reported == marked:
        print(f"co_await check: {len(marked)} marked shapes found in {path}, nothing else")
        return 0
    for line in sorted(marked - reported):
        print(f"{path}:{line}: marked but not reported")
    for line in sorted(reported - marked):
        print(f"{path}:{line}: reported but not marked")
    return 1


def main(arguments):
    if arguments[:1] == ["--self-test"] and len(arguments) == 2:
        return self_test(arguments[1])
    roots = arguments or DEFAULT_ROOTS
    repository = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    headers = [path for path in source_files([os.path.join(repository, root) for root in DEFAULT_ROOTS] + roots)
               if path.endswith((".h", ".hpp"))]
    aggregates = aggregate_names(headers)
    count = scanned = 0
    for path in source_files(roots):
        problems, awaits = check_file(path, aggregates)
        scanned += awaits
        for line, shape in problems:
            plain = shape.startswith(("braced default", "co_return"))
            where = "" if plain else " in a co_await full-expression; name it in a local first"
            print(f"{path}:{line}: {shape}{where}")
            count += 1
    if count:
        print(f"{count} risky co_await or co_return statement(s): GCC 12 may destroy their temporaries twice,"
              " QCoro moves from what co_return is given")
        return 1
    print(f"co_await check: {scanned} co_await expressions and every co_return looked at, nothing to report")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
