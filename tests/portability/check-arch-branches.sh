#!/usr/bin/env bash
# Keeps the code written for one processor only compiling on the others. Every source file that
# holds such code (an architecture condition, vector intrinsics, a processor feature test, the
# registers of a signal's machine context) is compiled for arm64 by Debian's cross compiler, with
# warnings as errors and no output (-fsyntax-only): the branches that the host's build leaves
# out are compiled here, and the code that the host builds is compiled for another processor.
#
# The cross compiler has its own C and C++ libraries and finds the headers that are the same on
# every processor (/usr/include), but no other processor's copies of the rest (the host's
# /usr/include/<triplet> or /usr/lib/<triplet> folders are left out on purpose). So a file with
# such code includes the project's headers, the C and C++ libraries and Cairo only: keep the code
# for one processor in a small file of its own.
#
# Usage: check-arch-branches.sh <cross compiler> <source folder>
set -euo pipefail

compiler=$1
root=$2
if ! command -v "$compiler" >/dev/null; then
    echo "$compiler is missing (Debian g++-aarch64-linux-gnu; scripts/install-deps.sh installs it)"
    exit 1
fi

pattern='__(x86_64|i386|amd64|aarch64|arm|ARM_|SSE|AVX|riscv|powerpc|s390)|_M_(X64|IX86|ARM)|mmintrin|arm_neon|__builtin_cpu_|uc_mcontext|\<__asm__\>|\<asm *\('
mapfile -t files < <(cd "$root" && grep -rlE --include='*.cpp' --include='*.h' --include='*.c' "$pattern" \
    src tests bench fuzz | sort)
if [ ${#files[@]} -eq 0 ]; then
    echo "no file with code for one processor found: the search above has gone wrong"
    exit 1
fi

includes=(-I"$root/src" -I"$root/tests")
for dir in $(pkg-config --cflags-only-I cairo); do
    dir=${dir#-I}
    [[ $dir =~ ^/usr/(include|lib)/[^/]+-linux-gnu[^/]*(/|$) ]] || includes+=(-isystem "$dir")
done

failed=0
for file in "${files[@]}"; do
    if "$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -Werror "${includes[@]}" "$root/$file" 2>&1; then
        echo "compiles for arm64: $file"
    else
        echo "does not compile for arm64: $file"
        failed=1
    fi
done
exit $failed
