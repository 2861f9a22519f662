#!/bin/bash
# A program's --help against its manual page and user's guide: the exit
# statuses and the option table read the same in all three (tests/checks.sh).
# Usage: help_test.sh PROGRAM MAN_PAGE USER_GUIDE
set -u
program=$1 man_page=$2 user_guide=$3
source "$(dirname "$0")/../checks.sh"
help=$("$program" --help)
check "--help ends with status 0" test $? -eq 0
check_exit_statuses "$help" "$man_page" "$user_guide"
check_options "$help" "$man_page" "$user_guide"
finish_checks
