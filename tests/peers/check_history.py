#!/usr/bin/env python3
"""Checks a chat history: reads JSON lines on standard input (the output of `tolva-chat ask`),
takes the last one that has a "history" member (or a bare JSON array) and checks it against the
history rules: roles user/assistant/tool, a user first, every tool call answered by a tool
result before the next user or assistant entry, tool results answering only open calls.
Prints "valid" and exits 0, or prints the first fault and exits 1."""
import json
import sys


def check(history):
    open_ids = []
    for n, e in enumerate(history, 1):
        role = e.get("role") if isinstance(e, dict) else None
        if role not in ("user", "assistant", "tool"):
            return f"entry {n}: role {role!r}"
        if n == 1 and role != "user":
            return "entry 1 is not a user message"
        content = e.get("content")
        if role == "user":
            if not (isinstance(content, str) or (isinstance(content, list) and content)):
                return f"entry {n}: user content"
        elif not (content is None or isinstance(content, str)):
            return f"entry {n}: content is not text"
        if role == "tool":
            cid = e.get("tool_call_id")
            if cid not in open_ids:
                return f"entry {n}: tool_call_id {cid!r} answers no open call"
            open_ids.remove(cid)
            continue
        if open_ids:
            return f"entry {n}: calls {open_ids} have no results"
        if role == "assistant" and isinstance(e.get("tool_calls"), list):
            for c in e["tool_calls"]:
                cid = c.get("id")
                name = (c.get("function") or {}).get("name")
                if not cid or not name or not isinstance(cid, str) or not isinstance(name, str):
                    return f"entry {n}: tool call without id or name"
                if not isinstance(c["function"].get("arguments"), str):
                    return f"entry {n}: arguments are not text"
                open_ids.append(cid)
    if open_ids:
        return f"last calls {open_ids} have no results"
    return None


def main():
    history = None
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            value = json.loads(line)
        except ValueError:
            continue
        if isinstance(value, list):
            history = value
        elif isinstance(value, dict) and isinstance(value.get("history"), list):
            history = value["history"]
    if history is None:
        print("no history")
        return 1
    fault = check(history)
    print(fault or "valid")
    return 1 if fault else 0


if __name__ == "__main__":
    sys.exit(main())
