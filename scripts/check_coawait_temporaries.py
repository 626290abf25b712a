#!/usr/bin/env python3
"""Fails on co_await full-expressions that GCC 12 miscompiles.

GCC 12 destroys some temporaries of a full-expression that holds a co_await twice (a QString
freed twice, a shared_ptr released twice). Reproduced with g++ 12.2 at -O0 to -O2:

  conditional   a ?: whose result is a class object:  co_await pick(c ? std::nullopt : std::optional<QString>(s))
  lambda        a closure that copies a capture:      co_await QtConcurrent::run([path] { ... })
  braced init   an aggregate built in braces:         co_await f(Options{.name = name})

  default arg   a braced default argument:            void f(Environment env = {}) awaited as co_await f()

A default argument belongs to the caller's full-expression, so parameters are checked where they
are declared: `Environment env = Environment()` (value-initialised, no braces) is safe.

  stored value  co_return of something that outlives the coroutine:  co_return entry.document;

QCoro's Task<T>::return_value (Debian's QCoro 0.x) takes an lvalue by forwarding reference and
moves from it, so `co_return member_;` or `co_return it->second;` empties what stays behind (a
cached document read once, then empty). A member (a name ending in _), a member access and a
subscript are flagged; copy the value into a local first, or write std::move(...) where moving it
is meant. A plain local name is fine; a call returning a reference (map.at(k)) is not seen.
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
OPT_OUT = "coawait-ok:"
BLOCK_KEYWORDS = {"else", "try", "do", "mutable", "noexcept", "const", "override", "final"}
CONDITION_KEYWORDS = {"if", "while", "switch", "for"}
IDENT = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")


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
            if ch == "\n":
                line += 1
            out.append(ch)
            i += 1
    return "".join(out), opt_out_lines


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
    parts, depth, current = [], 0, ""
    for ch in capture_list:
        if ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += ch
    parts.append(current)
    return [p.strip() for p in parts if p.strip() and not p.strip().startswith("&") and p.strip() != "this"]


def statement_start(text, pos):
    """Start of the full-expression holding pos, and the limit of its condition when it is one."""
    i = pos - 1
    while i >= 0:
        ch = text[i]
        if ch in ")]}":
            # Skip back over a balanced group.
            depth = 1
            open_of = {")": "(", "]": "[", "}": "{"}[ch]
            i -= 1
            while i >= 0 and depth:
                if text[i] == ch:
                    depth += 1
                elif text[i] == open_of:
                    depth -= 1
                i -= 1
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


def findings_in(text, start, end):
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
        i += 1
    return found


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


STORED_LVALUE = re.compile(
    r"\**\s*(?:this\s*->\s*)?[A-Za-z_]\w*"  # a name, maybe dereferenced
    r"(?:\s*(?:\.|->)\s*[A-Za-z_]\w*|\s*\[[^;]*\])*$")  # then members or subscripts, no call
MEMBER_NAME = re.compile(r"\**\s*(?:this\s*->\s*)?[A-Za-z_]\w*_$")


def stored_values_returned(text):
    """co_return statements whose operand is an lvalue that outlives the coroutine (see above)."""
    found = []
    for match in re.finditer(r"\bco_return\b([^;{}]*);", text):
        operand = match.group(1).strip()
        if not operand or not STORED_LVALUE.fullmatch(operand):
            continue
        accessed = re.search(r"\.|->|\[", operand.replace("this->", "", 1)) is not None
        if accessed or MEMBER_NAME.fullmatch(operand):
            found.append((match.start(), "co_return of a stored value (QCoro moves from it): copy it into a local first"))
    return found


def check_file(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text, opt_out_lines = blank_literals(f.read())
    problems, seen = [], set()
    for match in re.finditer(r"\bco_await\b", text):
        word, _ = previous_word(text, match.start())
        if word == "operator":
            continue
        start, limit = statement_start(text, match.start())
        end = statement_end(text, start, limit)
        for index, shape in findings_in(text, start, end):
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
    return sorted(problems)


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
    reported = {line for line, _ in check_file(path)}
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
    roots = arguments or ["src", "native", "tests", "bench"]
    count = 0
    for path in source_files(roots):
        for line, shape in check_file(path):
            plain = shape.startswith(("braced default", "co_return"))
            where = "" if plain else " in a co_await full-expression; name it in a local first"
            print(f"{path}:{line}: {shape}{where}")
            count += 1
    if count:
        print(f"{count} risky co_await or co_return statement(s): GCC 12 may destroy their temporaries twice,"
              " QCoro moves from what co_return is given")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
