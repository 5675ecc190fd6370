#!/usr/bin/env python3
"""Generates the inputs of the benchmark, deterministically from a seed.

  gen_tree.py OUT [--files N] [--seed S]
      OUT/tree/...            N C sources (.c and .h, 2 to 40 KB) in nested directories,
                              each with a $ADD_HEADER$ line near the top, a few flags and
                              shell-like lines full of "$"; a few other files to be skipped
      OUT/Project_desc.cfg    the description: 15-line template and a licence
      OUT/stamp.sed           the same rewrite for GNU sed (header via `r`, flags, CR LF)
      OUT/marker.sed          the header marker alone for GNU sed (header via `r`)
      OUT/header.txt          the rendered header read by stamp.sed
  gen_tree.py OUT --desc-only             only the last three files
  gen_tree.py OUT --listing-tree N [--git]
                                          OUT/listing/..., N empty files shaped like a large
                                          C project (about 16 a directory, up to 7 levels, 3
                                          in 4 sources); with --git a work tree made by hand
                                          (.git, a .gitignore at the top and in some
                                          directories, a few ignored sources and directories)
  gen_tree.py OUT --single-file MB        OUT/big.c, one source of MB megabytes
  gen_tree.py OUT --single-line MB        OUT/line.c, one line of MB megabytes
  gen_tree.py OUT --plain-file MB         OUT/plain.c, one source of MB megabytes without a
                                          header marker or a flag, that starts with the top
                                          of a header stamped earlier, cut off in its licence
  gen_tree.py OUT --hostile KIND          an input that once made refreshing blow up:
                                          OUT/old.cfg (the description the file was or would
                                          be stamped with), OUT/new.cfg (another one, that
                                          names old.cfg in Refresh, with Add_header = Yes),
                                          OUT/hostile.c; KIND is
                                            licence  a template of 1,000 "x$LICENCE$" on one
                                                     line, a licence of 6 lines, 3 in new.cfg;
                                                     hostile.c holds a header marker
                                            long     a template of 28,000 lines, another
                                                     Project_version in new.cfg; hostile.c
                                                     holds a header marker
                                            shaped   the generated description; hostile.c is
                                                     200,000 lines of its headers, old and
                                                     new, never a whole one

Only the standard library is used, so it runs on any python3.
"""

import argparse
import datetime
import os
import random

PROJECT = {
    "$PROJECT_NAME$": "Bench Project",
    "$PROJECT_BRIEF$": "A generated tree to time the stamping of sources",
    "$PROJECT_VER$": "2.4.1",
    "$AUTHOR$": "Bench Author",
    "$USER_1$": "Team Bench",
    "$USER_2$": "bench@example.org",
    "$USER_3$": "internal",
    "$USER_4$": "rev B",
}
LICENCE_RAW = ("MIT|SPDX-License-Identifier: MIT%Copyright (c) 2025 Bench Author"
               "%Permission is hereby granted, free of charge, to any person obtaining a copy"
               "%of this software, to deal in the software without restriction.")

TEMPLATE = [
    "/*****************************************************************************",
    " * Project  : $PROJECT_NAME$ $PROJECT_VER$",
    " * Brief    : $PROJECT_BRIEF$",
    " * File     : $FILE_NAME$",
    " * Path     : $FILE_NAME_EXT$",
    " * Author   : $AUTHOR$ <$USER_2$>",
    " * Team     : $USER_1$",
    " * Date     : $DATE$",
    " * Released : $MONTH$ $YEAR$",
    " * Status   : $USER_3$, $USER_4$",
    " *",
    " * $LICENCE$",
    " *",
    " * Generated header: do not edit by hand.",
    " *****************************************************************************/",
]


def description_lines(project=PROJECT, licence=LICENCE_RAW, template=TEMPLATE, extra=()):
    return [
        "; Description used by the benchmark.",
        "[Description]",
        "Project_name = " + project["$PROJECT_NAME$"],
        'Project_brief = "' + project["$PROJECT_BRIEF$"] + '"',
        "Project_version = " + project["$PROJECT_VER$"],
        "Author = " + project["$AUTHOR$"],
        "User_1 = " + project["$USER_1$"],
        "User_2 = " + project["$USER_2$"],
        "User_3 = " + project["$USER_3$"],
        "User_4 = " + project["$USER_4$"],
        "Licence = " + licence,
        "Language = c",
    ] + list(extra) + ["", "[Header]"] + list(template)


def write_lines(path, lines):
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def write_description(out):
    write_lines(os.path.join(out, "Project_desc.cfg"), description_lines())


def sed_values():
    """The flag values sed writes. One sed process cannot know each file's
    name, so the name flags get a fixed text of a typical length."""
    today = datetime.date.today()
    values = dict(PROJECT)
    values["$FILE_NAME$"] = "f00000.c"
    values["$FILE_NAME_EXT$"] = "tree/d00/s000/f00000.c"
    # Quillet's date without a user locale: m/d/yy.
    values["$DATE$"] = "%d/%d/%02d" % (today.month, today.day, today.year % 100)
    values["$MONTH$"] = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
                         "Oct", "Nov", "Dec"][today.month - 1]
    values["$YEAR$"] = str(today.year)
    licence = LICENCE_RAW.replace("%", "\r\n")
    values["$LICENCE$"] = licence[licence.find("|") + 1:]
    return values


def sed_escape(text):
    return (text.replace("\\", "\\\\").replace("/", "\\/").replace("&", "\\&")
            .replace("\r\n", "\\r\\n"))


def write_sed(out):
    values = sed_values()
    header = []
    for line in TEMPLATE:
        for flag, value in values.items():
            line = line.replace(flag, value)
        header.append(line)
    with open(os.path.join(out, "header.txt"), "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in header))
    # The header goes out with `r` at the end of the cycle; `d` drops the marker line.
    script = ["/\\$ADD_HEADER\\$/{", "r header.txt", "d", "}"]
    with open(os.path.join(out, "marker.sed"), "w", newline="\n") as f:
        f.write("\n".join(script) + "\n")
    for flag, value in values.items():
        script.append("s/" + flag.replace("$", "\\$") + "/" + sed_escape(value) + "/g")
    # Every line end as CR LF, as Quillet writes them (a CR already there stays single).
    script.append("s/\\r\\?$/\\r/")
    with open(os.path.join(out, "stamp.sed"), "w", newline="\n") as f:
        f.write("\n".join(script) + "\n")


WORDS = ("buffer count index value state node list item size flags offset length result "
         "error handle config entry table queue stream token parser output input cache "
         "timer device channel packet frame block record field key name path mode").split()
TYPES = ["int", "unsigned", "size_t", "char *", "const char *", "struct node *", "uint32_t",
         "double", "long", "void *"]
SHELL = [
    ' *   $ for f in $(find $SRC -name "*.c"); do cc $CFLAGS -c "$f" -o "${f%.c}.o"; done',
    ' *   $ export PATH=$HOME/bin:$PATH; echo "$USER on $HOSTNAME: $# args, pid $$"',
    '#define RUN_CMD "sh -c \'test -n \\"$1\\" && echo $1 $2 $3 || echo ${DEFAULT:-none}\'"',
    ' *   $ awk \'{ s += $3 } END { print s / NR, $1, $2 }\' $LOG > $OUT.$(date +%s)',
    ' * price: $10 + $20 = $30, cost $$ per $unit, see ${DOC}/$PAGE#$ANCHOR',
    '    /* cmd: make -C $(TOP) V=$(V) O=$(OBJ) $@ $< $^ $* $? $$PWD */',
    ' *   $ [ "$#" -gt 0 ] && shift; printf "%s\\n" "$@" | xargs -I{} echo ${X}$Y$Z',
    '    fprintf(stderr, "usage: $ %s [$VAR=value] [$FILE]\\n", argv[0]); /* $ $ $ */',
]
FLAG_LINES = [
    " * File: $FILE_NAME$",
    " * Last change: $DATE$",
    "/* Part of $PROJECT_NAME$ $PROJECT_VER$ */",
    '#define BUILD_STAMP "$FILE_NAME$ built $DATE$"',
]


def make_pool(rng, n):
    """Plain C lines, shuffled into each file."""
    pool = []
    for _ in range(n):
        a, b, c = rng.choice(WORDS), rng.choice(WORDS), rng.choice(WORDS)
        kind = rng.randrange(12)
        if kind == 0:
            pool.append("")
        elif kind == 1:
            pool.append("static %s %s_%s(%s %s, int %s)" % (rng.choice(TYPES), a, b,
                                                           rng.choice(TYPES), c, a))
        elif kind == 2:
            pool.append("{")
        elif kind == 3:
            pool.append("}")
        elif kind == 4:
            pool.append("    if (%s->%s_%s > %d) {" % (a, b, c, rng.randrange(1000)))
        elif kind == 5:
            pool.append("        %s[%s] = %s_%s(%s, %d);" % (a, b, c, a, b, rng.randrange(64)))
        elif kind == 6:
            pool.append("    /* %s the %s of the %s before the %s is read. */" % (
                a.capitalize(), b, c, a))
        elif kind == 7:
            pool.append("    for (size_t %s = 0; %s < %s_%s; ++%s) %s += %s[%s];" % (
                a[0], a[0], b, c, a[0], c, b, a[0]))
        elif kind == 8:
            pool.append("    return %s_%s(&%s, sizeof %s) == 0 ? %s : -%d;" % (
                a, b, c, c, a, rng.randrange(40)))
        elif kind == 9:
            pool.append('        log_message(LOG_%s, "%s %s failed: %%d", %s);' % (
                a.upper(), b, c, a))
        elif kind == 10:
            pool.append("#define %s_%s_MAX %d" % (a.upper(), b.upper(), rng.randrange(1 << 16)))
        else:
            pool.append("    %s %s_%s = %s ? %s->%s : NULL;" % (rng.choice(TYPES), a, b, c, c, a))
    return pool


def make_source(rng, pool, name, size, stamped=False):
    """A source with a header marker and a few flags, or without either when
    `stamped` (as a source is once stamped)."""
    lines = ["/* %s: part of the generated benchmark tree. */" % name]
    lines += ["/* line %d before the header */" % i for i in range(rng.randrange(3))]
    if not stamped:
        lines.append(rng.choice(["// $ADD_HEADER$", "/* $ADD_HEADER$ */", "$ADD_HEADER$"]))
    lines += ["#include <stdio.h>", "#include <stdlib.h>", '#include "%s.h"' % name[:-2], ""]
    total = sum(len(l) + 1 for l in lines)
    flags_left = 0 if stamped else rng.randrange(2, 6)
    while total < size:
        chunk = rng.choices(pool, k=32)
        r = rng.random()
        if r < 0.25:
            chunk[rng.randrange(32)] = rng.choice(SHELL)
        elif r < 0.25 + flags_left / 60:
            chunk[rng.randrange(32)] = rng.choice(FLAG_LINES)
            flags_left -= 1
        lines += chunk
        total += sum(len(l) + 1 for l in chunk)
    return "\n".join(lines) + "\n"


def write_tree(out, files, seed):
    rng = random.Random(seed)
    pool = make_pool(rng, 6000)
    root = os.path.join(out, "tree")
    for i in range(files):
        # About 40 files a directory, two levels, then a third for every eighth group.
        group = i // 40
        parts = ["d%02d" % (group % 25), "s%03d" % (group // 25)]
        if group % 8 == 7:
            parts.append("deep")
        d = os.path.join(root, *parts)
        if i % 40 == 0:
            os.makedirs(d, exist_ok=True)
            # Not a source of the language: found by the walk, left alone.
            with open(os.path.join(d, "README.txt"), "w") as f:
                f.write("Notes for $PROJECT_NAME$, not a source.\n")
        name = "f%05d.%s" % (i, "h" if i % 4 == 3 else "c")
        size = rng.randint(2 * 1024, 40 * 1024)
        with open(os.path.join(d, name), "w", newline="\n") as f:
            f.write(make_source(rng, pool, name, size))


def write_single_file(out, megabytes, seed):
    rng = random.Random(seed)
    pool = make_pool(rng, 6000)
    target = megabytes * 1024 * 1024
    path = os.path.join(out, "big.c")
    with open(path, "w", newline="\n") as f:
        written = 0
        f.write("// $ADD_HEADER$\n")
        while written < target:
            text = make_source(rng, pool, "big.c", 1024 * 1024)
            f.write(text)
            written += len(text)


def write_plain_file(out, megabytes, seed):
    """No marker and no flag, so that a refreshing run changes no byte; the
    top of a header stamped earlier, up to the first line of its licence,
    starts a header that never ends (the licence may span any lines): the
    search holds the lines after it as long as it may, then lets them go."""
    rng = random.Random(seed)
    pool = make_pool(rng, 6000)
    target = megabytes * 1024 * 1024
    values = sed_values()
    values["$FILE_NAME$"] = "plain.c"
    values["$FILE_NAME_EXT$"] = "plain.c"
    values["$LICENCE$"] = values["$LICENCE$"].split("\r\n")[0]
    top = []
    for line in TEMPLATE[:TEMPLATE.index(" * $LICENCE$") + 1]:
        for flag, value in values.items():
            line = line.replace(flag, value)
        top.append(line)
    with open(os.path.join(out, "plain.c"), "w", newline="\n") as f:
        f.write("\n".join(top) + "\n")
        written = 0
        while written < target:
            text = make_source(rng, pool, "plain.c", 1024 * 1024, stamped=True)
            f.write(text)
            written += len(text)


def write_single_line(out, megabytes, seed):
    """One line with no line end: shell-like text full of "$", three flags."""
    rng = random.Random(seed)
    target = megabytes * 1024 * 1024
    pieces = []
    size = 0
    while size < target:
        piece = rng.choice(SHELL) if rng.random() < 0.3 else " ".join(rng.choices(WORDS, k=8))
        pieces.append(piece)
        size += len(piece) + 1
    pieces[0] = "/* $FILE_NAME$ " + pieces[0]
    pieces[len(pieces) // 2] += " $DATE$"
    pieces[-1] += " $PROJECT_NAME$ */"
    with open(os.path.join(out, "line.c"), "w", newline="\n") as f:
        f.write(" ".join(pieces))


# The hostile inputs: each once took refreshing minutes or gigabytes. The
# descriptions keep each line's own line end, as the benchmark's runs do.
KEEP = ("Line_ends = Keep",)
REFRESH_OLD = KEEP + ("Refresh = old.cfg", "Add_header = Yes")
HOSTILE_CODE = ["#include <stdio.h>", "", "int main(void) { return puts(\"hostile\") < 0; }"]


def write_hostile_licence(out):
    """A template of 1,000 "x$LICENCE$" on one line; the file is stamped with
    a licence of 6 lines, the current description has one of 3."""
    template = ["/*", "x$LICENCE$" * 1000, "*/"]
    old = "GPL|" + "%".join("Old licence line %d: this program is free software, "
                            "see the terms of the licence." % i for i in range(1, 7))
    new = "MIT|SPDX-License-Identifier: MIT%Copyright (c) 2026 Bench Author%See LICENSE."
    write_lines(os.path.join(out, "old.cfg"), description_lines(licence=old, template=template,
                                                                 extra=KEEP))
    write_lines(os.path.join(out, "new.cfg"), description_lines(licence=new, template=template,
                                                                 extra=REFRESH_OLD))
    write_lines(os.path.join(out, "hostile.c"), ["$ADD_HEADER$"] + HOSTILE_CODE)


def write_hostile_long(out):
    """A template of 28,000 lines, most of them alike, so that a run may
    start on nearly every line; the current description has another version."""
    template = ["/*"]
    for i in range(1, 27999):
        if i % 10 == 0:
            template.append(" * $PROJECT_NAME$ $PROJECT_VER$")
        elif i % 7 == 0:
            template.append(" * $FILE_NAME$, $DATE$")
        else:
            template.append(" * a line of the header")
    template.append(" */")
    new = dict(PROJECT)
    new["$PROJECT_VER$"] = "9.8.7"
    write_lines(os.path.join(out, "old.cfg"), description_lines(template=template, extra=KEEP))
    write_lines(os.path.join(out, "new.cfg"), description_lines(project=new, template=template,
                                                                 extra=REFRESH_OLD))
    write_lines(os.path.join(out, "hostile.c"), ["$ADD_HEADER$"] + HOSTILE_CODE)


def write_hostile_shaped(out, seed, count=200000):
    """200,000 lines of the generated headers, stamped with the version of
    old.cfg or of new.cfg, each stretch a header's first lines but never a
    whole header: every line may start a header, none is one."""
    rng = random.Random(seed)
    new = dict(PROJECT)
    new["$PROJECT_VER$"] = "9.8.7"
    write_lines(os.path.join(out, "old.cfg"), description_lines(extra=KEEP))
    write_lines(os.path.join(out, "new.cfg"), description_lines(project=new, extra=REFRESH_OLD))
    headers = []
    for project in (PROJECT, new):
        values = sed_values()
        values.update({k: v for k, v in project.items()})
        values["$FILE_NAME$"] = "hostile.c"
        values["$FILE_NAME_EXT$"] = "hostile.c"
        values["$LICENCE$"] = values["$LICENCE$"].replace("\r\n", "\n")
        text = "\n".join(TEMPLATE)
        for flag, value in values.items():
            text = text.replace(flag, value)
        headers.append(text.split("\n"))
    lines = []
    while len(lines) < count:
        header = rng.choice(headers)
        lines += header[:rng.randrange(1, len(header))]
    write_lines(os.path.join(out, "hostile.c"), lines[:count])


LISTING_DIRS = ["arch", "drivers", "fs", "net", "kernel", "mm", "lib", "tools", "include",
                "sound", "crypto", "block", "security", "scripts", "samples", "virt"]
LISTING_OTHER = ["Makefile", "Kconfig", "README.rst", "notes.txt", "board.dts", "config.yaml"]
TOP_GITIGNORE = ("*.o\n*.a\n*.so\n*.ko\n*.mod.c\n*.tmp\n*~\n.*.cmd\ntags\nTAGS\n/out/\n"
                 "build/\nmodules.order\nModule.symvers\n/vmlinux*\n!.gitignore\n")


def write_listing_tree(out, files, seed, git):
    """Empty files only: a listing reads names, never contents."""
    rng = random.Random(seed)
    root = os.path.join(out, "listing")
    dirs = [root]
    made = 0
    while made < files:
        parent = dirs[rng.randrange(len(dirs))]
        if parent.count(os.sep) - root.count(os.sep) >= 7:
            continue
        d = os.path.join(parent, "%s%d" % (rng.choice(LISTING_DIRS), len(dirs)))
        os.makedirs(d)
        dirs.append(d)
        for i in range(min(16, files - made)):
            r = rng.random()
            if r < 0.45:
                name = "f%06d.c" % made
            elif r < 0.75:
                name = "f%06d.h" % made
            else:
                name = "%s%d" % (rng.choice(LISTING_OTHER), made) if r < 0.97 else "f%06d.o" % made
            open(os.path.join(d, name), "w").close()
            made += 1
        if git and rng.random() < 0.1:
            with open(os.path.join(d, ".gitignore"), "w") as f:
                f.write("/gen%d.c\n*.orig\n" % made)
            open(os.path.join(d, "gen%d.c" % made), "w").close()
    if git:
        os.makedirs(os.path.join(root, ".git", "objects"))
        os.makedirs(os.path.join(root, ".git", "refs", "heads"))
        os.makedirs(os.path.join(root, ".git", "info"))
        with open(os.path.join(root, ".git", "HEAD"), "w") as f:
            f.write("ref: refs/heads/main\n")
        with open(os.path.join(root, ".git", "info", "exclude"), "w") as f:
            f.write("*.rej\n")
        with open(os.path.join(root, ".gitignore"), "w") as f:
            f.write(TOP_GITIGNORE)
        for ignored in ("out", "drivers/build"):
            os.makedirs(os.path.join(root, ignored))
            open(os.path.join(root, ignored, "x.c"), "w").close()


def main():
    p = argparse.ArgumentParser(description="Generates the benchmark inputs.")
    p.add_argument("out")
    p.add_argument("--files", type=int, default=20000)
    p.add_argument("--seed", type=int, default=7)
    p.add_argument("--desc-only", action="store_true")
    p.add_argument("--single-file", type=int, metavar="MB")
    p.add_argument("--single-line", type=int, metavar="MB")
    p.add_argument("--plain-file", type=int, metavar="MB")
    p.add_argument("--hostile", choices=("licence", "long", "shaped"))
    p.add_argument("--listing-tree", type=int, metavar="N")
    p.add_argument("--git", action="store_true")
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    if a.listing_tree:
        write_listing_tree(a.out, a.listing_tree, a.seed, a.git)
        return
    write_description(a.out)
    write_sed(a.out)
    if a.single_file:
        write_single_file(a.out, a.single_file, a.seed)
    if a.single_line:
        write_single_line(a.out, a.single_line, a.seed)
    if a.plain_file:
        write_plain_file(a.out, a.plain_file, a.seed)
    if a.hostile == "licence":
        write_hostile_licence(a.out)
    elif a.hostile == "long":
        write_hostile_long(a.out)
    elif a.hostile == "shaped":
        write_hostile_shaped(a.out, a.seed)
    if not (a.desc_only or a.single_file or a.single_line or a.plain_file or a.hostile):
        write_tree(a.out, a.files, a.seed)


if __name__ == "__main__":
    main()
