# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for parcelwick-extract. Needs nothing from the
# bash-completion package, which only loads it on first use.

_parcelwick_extract() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--report=ru": bash splits at the "=", which is a word of its own.
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  COMPREPLY=()

  case $prev in
    -o | --output)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    --report)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    --files-from)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      [[ -z $cur ]] && COMPREPLY+=(-)
      return
      ;;
    --file-times)
      mapfile -t COMPREPLY < <(compgen -W 'now message' -- "$cur")
      return
      ;;
    --ext)
      mapfile -t COMPREPLY < <(compgen -W 'eml mbox emlx msg dat eml,mbox' -- "$cur")
      return
      ;;
    -j | --jobs | --shard | --only | --exclude | --min-size | --max-size | --name | --into)
      # Free text: a number, K/N, a pattern, a size or a template.
      return
      ;;
  esac

  # After "--" every word is a mail file or folder.
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
    fi
  done

  if [[ $cur == -* ]]; then
    local options='-h --help -V --version -o --output --ext -q --quiet --report --dedupe --list --resume
      --file-times --skip-inline --only --exclude --min-size --max-size --name --into --recurse
      --create-output --files-from -0 --null --shard -j --jobs'
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _parcelwick_extract parcelwick-extract
