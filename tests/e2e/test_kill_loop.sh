#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# The kill loop (kill_loop.sh) at a length that suits every test run: 20
# rounds of starting, typing into several tabs and kill -9 at a random moment,
# each followed by a check that no note file is cut or mixed and nothing
# that had time to be saved is lost. ctest runs it as two tests of 10 rounds
# side by side (tests/CMakeLists.txt); `make stress` runs it for 200 rounds.
#
# usage: bash test_kill_loop.sh /path/to/build/quillet
#   QUILLET_KILL_ROUNDS and QUILLET_KILL_SEED as for kill_loop.sh
export QUILLET_KILL_ROUNDS=${QUILLET_KILL_ROUNDS:-20}
exec bash "$(dirname "${BASH_SOURCE[0]}")/kill_loop.sh" "$@"
