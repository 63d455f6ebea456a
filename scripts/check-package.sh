#!/usr/bin/env bash
# Builds the Debian package the way a distribution does, from debian/ with dpkg-buildpackage in a
# clean copy of the tree's files, and checks it the way a user meets it: hardening-check on both
# programs, the AppStream data validated, unpacked into a scratch root, its programs run from there
# (version, a text run, a sheet run), its manual pages formatted without warnings, its completion
# loaded by bash-completion, and lintian with no error and no warning.
#
#   scripts/check-package.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

fail() {
  echo "check-package: $*" >&2
  exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelnor-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The files git knows, as they are in the working tree: nothing a build left behind comes along.
source_tree=$scratch/zelnor
mkdir "$source_tree"
(cd "$root" && git ls-files -z | xargs -0 cp --parents -t "$source_tree")
(cd "$source_tree" && DEB_BUILD_OPTIONS="parallel=${JOBS:-$(nproc)}" dpkg-buildpackage -b -us -uc) \
  >"$scratch/build.log" 2>&1 || fail "dpkg-buildpackage failed: $(tail -n 30 "$scratch/build.log")"
packages=("$scratch"/zelnor_*_"$(dpkg --print-architecture)".deb)
[[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || fail "no package zelnor_<version>_<arch>.deb was built"
package=${packages[0]}
echo "check-package: $(basename "$package")" >&2

dpkg -x "$package" "$scratch/root"
usr=$scratch/root/usr

# The distribution's flags reached every compiler and linker call: fortify, stack protector, PIE,
# RELRO and immediate binding. Control-flow protection is asked of the binaries only where the
# distribution's flags turn it on (Debian 12's dpkg-buildflags does not).
hardening=()
[[ $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CFLAGS) == *-fcf-protection* ]] ||
  hardening+=(--nocfprotection)
hardening-check "${hardening[@]}" "$usr/bin/zelnor" "$usr/bin/zelnor-cli" >"$scratch/hardening.log" ||
  fail "hardening-check: $(cat "$scratch/hardening.log")"

appstreamcli validate --no-net "$usr/share/metainfo/io.github.zelnor.Zelnor.metainfo.xml" ||
  fail "the AppStream data does not validate"
main_categories=$(grep '^Categories=' "$usr/share/applications/zelnor.desktop" | tr ';=' '\n\n' |
  grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility' || true)
[[ $main_categories -eq 1 ]] || fail "the desktop entry names $main_categories main categories, not one"

for file in bin/zelnor bin/zelnor-cli share/applications/zelnor.desktop \
  share/icons/hicolor/scalable/apps/zelnor.svg share/man/man1/zelnor.1.gz share/man/man1/zelnor-cli.1.gz \
  share/bash-completion/completions/zelnor-cli share/metainfo/io.github.zelnor.Zelnor.metainfo.xml \
  share/doc/zelnor/copyright share/doc/zelnor/changelog share/doc/zelnor/changelog.Debian \
  share/doc/zelnor/README.md share/doc/zelnor/examples/Main.frm share/doc/zelnor/examples/Dialogs/About.frm; do
  # Debian compresses the larger documents.
  [[ -e $usr/$file || -e $usr/$file.gz ]] || fail "the package holds no /usr/$file"
done

# Every font package the build needs is one the package depends on.
depends=$(dpkg-deb -f "$package" Depends)
fonts=$(grep -o 'fonts-[a-z0-9-]*' "$root/scripts/install-deps.sh" | sort -u)
for dependency in $fonts libqt6widgets6 libxlsxwriter libuchardet; do
  [[ $depends == *"$dependency"* ]] || fail "Depends lacks $dependency: $depends"
done

# The installed programs, with the libraries of the system.
version=$("$usr/bin/zelnor-cli" --version)
[[ $version =~ ^Zelnor\ [0-9]+\.[0-9]+\.[0-9]+ ]] || fail "zelnor-cli --version printed: $version"
[[ $(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/zelnor" --version) == "$version" ]] ||
  fail "zelnor --version differs from zelnor-cli --version"
"$usr/bin/zelnor-cli" text "$usr/share/doc/zelnor/examples" -o "$scratch/examples.txt" 2>"$scratch/text.log" ||
  fail "the text run failed: $(cat "$scratch/text.log")"
grep -q "^...Finished - Control's processed: [1-9]" "$scratch/text.log" || fail "the text run did not finish"
[[ -s $scratch/examples.txt ]] || fail "the text run wrote no records"
"$usr/bin/zelnor-cli" sheet "$usr/share/doc/zelnor/examples/Main.frm" -o "$scratch/Main.xlsx" 2>"$scratch/sheet.log" ||
  fail "the sheet run failed: $(cat "$scratch/sheet.log")"
[[ -s $scratch/Main.xlsx ]] || fail "the sheet run wrote no workbook"

for page in zelnor zelnor-cli; do
  warnings=$(zcat "$usr/share/man/man1/$page.1.gz" | groff -ww -z -man -t 2>&1)
  [[ -z $warnings ]] || fail "$page.1: $warnings"
  warnings=$(man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man -l $page.1: $warnings"
done

# bash-completion finds the completion by the command's name under the data folders.
completion=$(XDG_DATA_DIRS=$usr/share bash --norc --noprofile -c '
  source /usr/share/bash-completion/bash_completion
  __load_completion zelnor-cli && complete -p zelnor-cli
  COMP_WORDS=(zelnor-cli she) COMP_CWORD=1
  _zelnor_cli && echo "${COMPREPLY[*]}"')
[[ $completion == *"-F _zelnor_cli zelnor-cli"*sheet ]] || fail "bash-completion did not load it: $completion"

# Errors and warnings fail; docs/packaging.md lists any informational tag left on purpose.
lintian --display-info --fail-on error,warning "$package" ||
  fail "lintian reports errors or warnings"
echo "check-package: $(basename "$package") is sound" >&2
