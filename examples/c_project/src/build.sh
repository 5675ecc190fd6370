#!/bin/sh
# $ADD_HEADER$
# No C source: "quillet -r src" leaves this script alone, while
# "quillet -c Project_desc_shell.cfg -r src" stamps it, and it still runs.
echo "building $PROJECT_NAME$ $PROJECT_VER$"
