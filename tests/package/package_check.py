#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian packages made from this build tree: `cpack -G DEB` into a
temporary folder, then each .deb read back with dpkg-deb. Checks the
control fields (names, version, sections, dependencies: the window's
package needs the command-line one of the same version, the command-line
one no Qt), that each package has its copyright file and changelog, that
the two packages share no file and together hold exactly what
`cmake --install` installs, and that the command-line tool unpacked from
its package extracts the unpacked samples exactly as the build tree's tool
extracts the source samples. lintian, where installed, must report no
error. Exit status: 0 pass, 1 fail, 77 skipped (no dpkg-deb or
dpkg-shlibdeps)."""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(command, **kwargs):
    """Runs `command`; a failure stops the test with its output."""
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        sys.exit('FAIL: %s exited with %d\n%s%s' %
                 (' '.join(command), result.returncode, result.stdout, result.stderr))
    return result.stdout


def files_under(root):
    """Every file and symbolic link below `root`, as paths relative to it."""
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def tree_digests(root):
    """{relative path: SHA-256} of every file below `root`."""
    result = {}
    for path in files_under(root):
        with open(os.path.join(root, path), 'rb') as f:
            result[path] = hashlib.sha256(f.read()).hexdigest()
    return result


def control_field(deb, field):
    return run(['dpkg-deb', '-f', deb, field]).strip()


def depends_names(depends):
    """The package names of a Depends field, without versions."""
    names = []
    for alternatives in depends.split(','):
        for choice in alternatives.split('|'):
            if choice.strip():
                names.append(choice.split('(')[0].strip())
    return names


def check_control(deb, package, version, section):
    check(control_field(deb, 'Package') == package, f'{deb}: Package is not {package}')
    check(control_field(deb, 'Version') == version, f'{deb}: Version is not {version}')
    check(control_field(deb, 'Section') == section, f'{deb}: Section is not {section}')
    check(control_field(deb, 'Priority') == 'optional', f'{deb}: Priority is not optional')
    check(control_field(deb, 'Source') == 'parcelwick', f'{deb}: Source is not parcelwick')
    check(re.fullmatch(r'.+ <[^<>@ ]+@[^<>@ ]+>', control_field(deb, 'Maintainer')) is not None,
          f'{deb}: Maintainer has no "Name <address>" form')
    check(control_field(deb, 'Homepage').startswith('https://'), f'{deb}: no https Homepage')
    description = control_field(deb, 'Description').split('\n')
    check(len(description) >= 3 and len(description[0]) <= 80,
          f'{deb}: Description lacks a short synopsis line and a long text: {description!r}')


def check_doc_files(root, package):
    doc = os.path.join(root, 'usr', 'share', 'doc', package)
    copyright_path = os.path.join(doc, 'copyright')
    if not os.path.isfile(copyright_path):
        failures.append(f'package {package} holds no usr/share/doc/{package}/copyright')
    else:
        with open(copyright_path, encoding='utf-8') as f:
            first = f.readline().strip()
        check(first == 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/',
              f'{package}: copyright is not in the machine-readable format: {first!r}')
    check(os.path.isfile(os.path.join(doc, 'changelog.gz')),
          f'package {package} holds no usr/share/doc/{package}/changelog.gz')


def packaged_name(path):
    """A plain install's path as the package holds it: below usr/, with
    manual pages and changelogs compressed."""
    packaged = os.path.join('usr', path)
    if re.search(r'(^|/)share/man/man[^/]+/[^/]+$', path) or re.search(r'(^|/)share/doc/[^/]+/changelog$', path):
        packaged += '.gz'
    return packaged


def samples_folder(root, sample_names):
    """The folder of the unpacked root that holds the shipped samples."""
    for folder, _, names in os.walk(root):
        if sample_names <= set(names):
            return folder
    return None


def extract(tool, samples, sample_names, output):
    os.mkdir(output)
    inputs = [os.path.join(samples, name) for name in sorted(sample_names)]
    result = subprocess.run([tool, '-q', '-o', output] + inputs, capture_output=True, text=True)
    return result.returncode, tree_digests(output)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--cpack', required=True)
    parser.add_argument('--cmake', required=True)
    parser.add_argument('--build', required=True, help='the build tree')
    parser.add_argument('--tool', required=True, help="the build tree's parcelwick-extract")
    parser.add_argument('--samples', required=True, help='the source Samples folder')
    parser.add_argument('--version', required=True)
    parser.add_argument('--gui', choices=['ON', 'OFF'], required=True)
    args = parser.parse_args()

    for needed in ('dpkg-deb', 'dpkg-shlibdeps', 'dpkg'):
        if shutil.which(needed) is None:
            print(f'SKIPPED: {needed} is not installed (Debian package dpkg-dev; scripts/install-deps)')
            return 77
    arch = run(['dpkg', '--print-architecture']).strip()
    packages = {'parcelwick-cli': 'utils'}
    if args.gui == 'ON':
        packages['parcelwick'] = 'mail'
    else:
        print('note: the window is not built (PW_BUILD_GUI=OFF): package parcelwick is not checked')

    work = tempfile.mkdtemp(prefix='pw-package-')
    try:
        out = os.path.join(work, 'out')
        run([args.cpack, '--config', os.path.join(args.build, 'CPackConfig.cmake'), '-G', 'DEB', '-B', out])
        debs = {name: os.path.join(out, f'{name}_{args.version}_{arch}.deb') for name in packages}
        made = sorted(name for name in os.listdir(out) if name.endswith('.deb'))
        check(made == sorted(os.path.basename(deb) for deb in debs.values()),
              f'cpack made {made}, not the packages {sorted(packages)}')
        if failures:
            raise SystemExit('FAIL: ' + '; '.join(failures))

        roots = {}
        for name, deb in debs.items():
            check_control(deb, name, args.version, packages[name])
            roots[name] = os.path.join(work, 'root-' + name)
            run(['dpkg-deb', '-x', deb, roots[name]])
            check_doc_files(roots[name], name)

        cli_depends = depends_names(control_field(debs['parcelwick-cli'], 'Depends'))
        check(any(name.startswith('libgmime-3.0') for name in cli_depends),
              f'parcelwick-cli Depends lacks GMime (dpkg-shlibdeps not run?): {cli_depends}')
        check(not any('qt' in name.lower() for name in cli_depends),
              f'parcelwick-cli depends on Qt: {cli_depends}')
        if 'parcelwick' in debs:
            gui_depends = control_field(debs['parcelwick'], 'Depends')
            check(f'parcelwick-cli (= {args.version})' in [d.strip() for d in gui_depends.split(',')],
                  f'parcelwick does not depend on parcelwick-cli (= {args.version}): {gui_depends}')
            check(any(name.startswith('libqt6widgets') for name in depends_names(gui_depends)),
                  f'parcelwick Depends lacks Qt Widgets: {gui_depends}')

        # Each installed file in exactly one package: no file of two
        # packages (dpkg would refuse the second), none left out.
        contents = {name: files_under(root) for name, root in roots.items()}
        if len(contents) == 2:
            shared = contents['parcelwick-cli'] & contents['parcelwick']
            check(not shared, f'files in both packages: {sorted(shared)}')
        plain = os.path.join(work, 'plain')
        run([args.cmake, '--install', args.build, '--prefix', plain])
        installed = {packaged_name(path) for path in files_under(plain)}
        packaged = set().union(*contents.values())
        check(installed - packaged == set(), f'installed but in no package: {sorted(installed - packaged)}')
        check(packaged - installed == set(), f'in a package but not installed: {sorted(packaged - installed)}')
        check(os.access(os.path.join(roots['parcelwick-cli'], 'usr/bin/parcelwick-extract'), os.X_OK),
              'parcelwick-cli holds no executable usr/bin/parcelwick-extract')

        # The unpacked tool on the unpacked samples against the build tree's.
        sample_names = {name for name in os.listdir(args.samples) if name.endswith('.eml')}
        unpacked_samples = samples_folder(roots['parcelwick-cli'], sample_names)
        check(unpacked_samples is not None, f'parcelwick-cli holds not all the samples {sorted(sample_names)}')
        if unpacked_samples is not None:
            tool = os.path.join(roots['parcelwick-cli'], 'usr/bin/parcelwick-extract')
            expected = extract(args.tool, args.samples, sample_names, os.path.join(work, 'from-build'))
            got = extract(tool, unpacked_samples, sample_names, os.path.join(work, 'from-package'))
            check(expected[0] == 0 and expected[1], f"the build tree's tool extracted nothing: {expected}")
            check(got == expected, f'the packaged tool differs from the build tree\'s: {got} != {expected}')

        if shutil.which('lintian') is None:
            print('note: lintian is not installed; the packages were not linted')
        else:
            result = subprocess.run(['lintian', '--fail-on', 'error', '--tag-display-limit=0'] +
                                    sorted(debs.values()), capture_output=True, text=True)
            print(result.stdout, end='')
            check(result.returncode == 0, f'lintian reports errors:\n{result.stdout}{result.stderr}')
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for failure in failures:
        print('FAIL:', failure)
    if failures:
        return 1
    print('both packages checked' if len(packages) == 2 else 'package parcelwick-cli checked')
    return 0


if __name__ == '__main__':
    sys.exit(main())
