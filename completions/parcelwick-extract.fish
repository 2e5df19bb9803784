# SPDX-License-Identifier: GPL-3.0-or-later
# fish completion for parcelwick-extract. Words that are no option are mail
# files and folders, which fish completes by default.

set -l cmd parcelwick-extract

complete -c $cmd -s h -l help -d 'Print the usage, the options and the exit codes'
complete -c $cmd -s V -l version -d 'Print the version and that of GMime'
complete -c $cmd -s o -l output -x -a '(__fish_complete_directories)' -d 'Folder the attachments are written to'
complete -c $cmd -l ext -x -a 'eml mbox emlx msg dat eml,mbox' -d 'Extensions of the files taken from a folder'
complete -c $cmd -s q -l quiet -d 'No progress bar and no summary'
complete -c $cmd -l report -r -F -d 'Write a manifest (.csv or .jsonl)'
complete -c $cmd -l dedupe -d 'Do not write an attachment the output folder already holds'
complete -c $cmd -l list -d 'Dry run: list the attachments, write nothing'
complete -c $cmd -l resume -d 'Go on with the stopped run of the --report manifest'
complete -c $cmd -l file-times -x -a 'now message' -d 'Modification time of the saved files'
complete -c $cmd -l skip-inline -d 'Leave out inline images'
complete -c $cmd -l only -x -d 'Save only attachments whose name matches a glob'
complete -c $cmd -l exclude -x -d 'Leave out attachments whose name matches a glob'
complete -c $cmd -l min-size -x -d 'Leave out attachments smaller than SIZE (K, M, G)'
complete -c $cmd -l max-size -x -d 'Leave out attachments larger than SIZE (K, M, G)'
complete -c $cmd -l name -x -d 'Name the saved files by a template'
complete -c $cmd -l into -x -d 'Put the saved files into subfolders by a template'
complete -c $cmd -l recurse -d 'Also extract the attachments of attached messages'
complete -c $cmd -l create-output -d 'Create the output folder when it does not exist'
complete -c $cmd -l files-from -r -F -a - -d 'Also take the paths listed in a file (- for standard input)'
complete -c $cmd -s 0 -l null -d 'The paths of --files-from end with NUL'
complete -c $cmd -l shard -x -d 'Take only shard K of N'
complete -c $cmd -s j -l jobs -x -d 'Messages extracted at a time'
