# bash completion for tovanel-cli: options, chain names, formats, prefecture names and codes, and
# files.
# Installed for the user by scripts/install-cli-extras; or: source scripts/tovanel-cli.bash

_tovanel_cli_prefectures=(
  北海道 青森県 岩手県 宮城県 秋田県 山形県 福島県 茨城県 栃木県 群馬県 埼玉県 千葉県
  東京都 神奈川県 新潟県 富山県 石川県 福井県 山梨県 長野県 岐阜県 静岡県 愛知県 三重県
  滋賀県 京都府 大阪府 兵庫県 奈良県 和歌山県 鳥取県 島根県 岡山県 広島県 山口県 徳島県
  香川県 愛媛県 高知県 福岡県 佐賀県 長崎県 熊本県 大分県 宮崎県 鹿児島県 沖縄県
)

_tovanel_cli_options="--chain --prefecture --all-prefectures --output --format --compare --resume
--failed-list --diff
--refresh-cities --quiet --help --version"

# Fills COMPREPLY with the words of $1 (one a line) that begin with $2, in their own order, and
# asks bash (4.4 and later) to show them in that order rather than sorted.
_tovanel_cli_words() {
  local word
  COMPREPLY=()
  while IFS= read -r word; do
    if [[ -n $word && $word == "$2"* ]]; then COMPREPLY+=("$word"); fi
  done <<<"$1"
  compopt -o nosort 2>/dev/null
  return 0
}

_tovanel_cli_files() {
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY=($(compgen -f -- "$1"))
}

_tovanel_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--chain=mo" arrives as "--chain" "=" "mo" (or "=" alone), since "=" breaks words.
  if [[ $cur == "=" ]]; then
    cur=""
  elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  case $prev in
    --chain)
      _tovanel_cli_words $'mcdonalds\nmos\nkfc' "$cur"
      return
      ;;
    --format)
      _tovanel_cli_words $'sjis-csv\nutf8-csv\nxlsx\ngeojson' "$cur"
      return
      ;;
    --prefecture)
      # The names in list order, then their codes 1-47.
      _tovanel_cli_words "$(printf '%s\n' "${_tovanel_cli_prefectures[@]}" {1..47})" "$cur"
      return
      ;;
    --output | --compare | --failed-list)
      _tovanel_cli_files "$cur"
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    _tovanel_cli_words "$(printf '%s\n' ${_tovanel_cli_options})" "$cur"
    return
  fi
  # The two files of --diff EARLIER NEWER.
  local word
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    if [[ $word == --diff ]]; then
      _tovanel_cli_files "$cur"
      return
    fi
  done
  COMPREPLY=()
}

complete -F _tovanel_cli tovanel-cli
