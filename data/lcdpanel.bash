# bash completion for lcdpanel                               -*- shell-script -*-
# The words come from the program being completed (lcdpanel --completion-words
# prints them from its tables): its options, the operations of --do and
# --send, the --dither methods, the types of port setting entry with their
# options, and the files --picture and --replay read. Lists joined by ','
# complete their last item; a port entry's options follow its ':', or its path
# and a ';'.

# The device nodes that the entries of these types name.
declare -gA _lcdpanel_device_nodes=([ppdev]='/dev/parport[0-9]*' [gpio]='/dev/gpiochip[0-9]*'
  [spidev]='/dev/spidev[0-9]*')

# Sets found to the words of the line of table that starts with the words $@.
_lcdpanel_row() {
  local row key="$*"
  found=()
  for row in "${table[@]}"; do
    if [[ $row == "$key "* || $row == "$key" ]]; then
      read -ra found <<<"${row#"$key"}"
      return 0
    fi
  done
  return 1
}

# Adds each word that starts with $1 to candidates.
_lcdpanel_matching() {
  local prefix=$1 word
  shift
  for word; do
    [[ $word == "$prefix"* ]] && candidates+=("$word")
  done
}

# Adds the device nodes matching the pattern $2 that start with $1.
_lcdpanel_nodes() {
  local prefix=$1 node
  for node in $2; do
    [[ -e $node && $node == "$prefix"* ]] && candidates+=("$node")
  done
}

# Adds the names of folders, and of files whose names end in one of the
# suffixes $2... (any file when none is given), that start with $1; -d for
# folders only.
_lcdpanel_files() {
  local folders_only=0
  if [[ $1 == -d ]]; then
    folders_only=1
    shift
  fi
  local prefix=$1 name suffix
  shift
  while IFS= read -r name; do
    if [[ -d $name ]]; then
      candidates+=("$name")
    elif ((!folders_only)); then
      if (($# == 0)); then
        candidates+=("$name")
        continue
      fi
      for suffix; do
        if [[ ${name,,} == *."${suffix,,}" ]]; then
          candidates+=("$name")
          break
        fi
      done
    fi
  done < <(compgen -f -- "$prefix")
  files=1
}

# Prefixes the candidates from index $1 on with $2.
_lcdpanel_prefixed() {
  local i
  for ((i = $1; i < ${#candidates[@]}; i++)); do
    candidates[i]="$2${candidates[i]}"
  done
}

# The last entry of a port setting: a type, a path, or an option after its
# ':' or ';'.
_lcdpanel_port_entry() {
  local entry=$1 kind=${1%%[:;]*} row path_name
  if [[ $entry != *[:\;]* ]]; then
    for row in "${table[@]}"; do
      [[ $row == "port "* ]] || continue
      read -r _ kind path_name row <<<"$row"
      if [[ $path_name != - ]]; then
        _lcdpanel_matching "$entry" "$kind:"
      else
        _lcdpanel_matching "$entry" "$kind"
        [[ -n $row ]] && _lcdpanel_matching "$entry" "$kind:"
      fi
    done
    return
  fi
  _lcdpanel_row port "$kind" || return
  path_name=${found[0]}
  local keys=("${found[@]:1}") rest=${entry#"$kind"} before=${#candidates[@]}
  rest=${rest:1}
  if [[ $path_name == - || $entry == *\;* ]]; then
    local head="$kind:"
    [[ $entry == *\;* ]] && head="${entry%;*};"
    _lcdpanel_matching "${entry:${#head}}" "${keys[@]}"
    _lcdpanel_prefixed "$before" "$head"
    return
  fi
  if [[ $path_name == DIR ]]; then
    _lcdpanel_files -d "$rest"
  elif [[ -n ${_lcdpanel_device_nodes[$kind]} ]]; then
    _lcdpanel_nodes "$rest" "${_lcdpanel_device_nodes[$kind]}"
  else
    _lcdpanel_files "$rest"
  fi
  _lcdpanel_prefixed "$before" "$kind:"
}

# Reads the line up to the cursor as the shell will: words split at blanks
# outside quotes. Sets cur and prev to the last two words without their
# quotes, and typed to how much of cur the text that readline replaces
# leaves out: all up to an open quote, or else up to the last quote or
# word-break character (':' and '=' among them) outside quotes.
_lcdpanel_words() {
  local line=$1 char quote='' word='' cut=0 words=() i
  for ((i = 0; i < ${#line}; i++)); do
    char=${line:i:1}
    if [[ -n $quote ]]; then
      if [[ $char == "$quote" ]]; then
        quote='' cut=${#word}
      elif [[ $quote == '"' && $char == \\ && $((i + 1)) -lt ${#line} ]]; then
        ((i++))
        word+=${line:i:1}
      else
        word+=$char
      fi
    elif [[ $char == [[:space:]] ]]; then
      [[ -n $word || $cut -gt 0 ]] && words+=("$word")
      word='' cut=0
    elif [[ $char == [\'\"] ]]; then
      quote=$char
      cut=${#word}
    elif [[ $char == \\ ]]; then
      ((i++))
      word+=${line:i:1}
    else
      word+=$char
      [[ $COMP_WORDBREAKS == *"$char"* ]] && cut=${#word}
    fi
  done
  words+=("$word")
  cur=${words[-1]}
  prev=
  ((${#words[@]} > 1)) && prev=${words[-2]}
  typed=${cur:0:cut}
}

_lcdpanel() {
  local -a table=() found=() candidates=()
  mapfile -t table < <("${COMP_WORDS[0]}" --completion-words 2>/dev/null)
  local cur prev typed files=0
  _lcdpanel_words "${COMP_LINE:0:COMP_POINT}"

  # The option whose value is being typed, by its long name, and its value.
  local option='' value=$cur value_name='' row name
  if [[ $cur == --*=* ]]; then
    option=${cur%%=*}
    value=${cur#*=}
  elif [[ $prev == -* ]]; then
    option=$prev
  fi
  if [[ -n $option ]]; then
    for row in "${table[@]}"; do
      [[ $row == "option "* ]] || continue
      read -ra found <<<"$row"
      for name in "--${found[1]}" "${found[@]:3}"; do
        [[ $name == --* ]] || name=-$name
        if [[ $name == "$option" ]]; then
          option=--${found[1]} value_name=${found[2]}
          break 2
        fi
      done
    done
    [[ $value_name == - ]] && value_name=
  fi

  local before=0
  if [[ -z $value_name ]]; then
    if [[ $cur == -* || -z $cur ]]; then
      for row in "${table[@]}"; do
        [[ $row == "option "* ]] && read -r _ name _ <<<"$row" && _lcdpanel_matching "$cur" "--$name"
      done
    fi
    value=$cur
  else
    # A list joined by ',' completes its last item, after the ones before it.
    local head=${value%,*} last=${value##*,}
    [[ $head == "$value" ]] && head= || head+=,
    case $option in
      --port)
        _lcdpanel_port_entry "$last"
        _lcdpanel_prefixed 0 "$head"
        ;;
      --do | --send)
        # After a word's '=', the names it takes, where it takes names.
        if [[ $last == *=* ]] && _lcdpanel_row choice "${last%%=*}"; then
          _lcdpanel_matching "${last#*=}" "${found[@]}"
          head+=${last%%=*}=
        else
          _lcdpanel_row "${option#--}" && _lcdpanel_matching "$last" "${found[@]}"
        fi
        _lcdpanel_prefixed 0 "$head"
        ;;
      --dither) _lcdpanel_row dither && _lcdpanel_matching "$value" "${found[@]}" ;;
      --picture) _lcdpanel_row picture && _lcdpanel_files "$value" "${found[@]}" ;;
      --replay) _lcdpanel_row recording && _lcdpanel_files "$value" "${found[@]}" ;;
      *)
        case $value_name in
          DIR) _lcdpanel_files -d "$value" ;;
          FILE | OUT) _lcdpanel_files "$value" ;;
        esac
        ;;
    esac
  fi

  # Readline replaces only the text after an open quote or the last
  # word-break character, so that much of each candidate goes.
  local skipped=${cur:0:${#cur}-${#value}} candidate
  COMPREPLY=()
  for candidate in "${candidates[@]}"; do
    candidate=$skipped$candidate
    COMPREPLY+=("${candidate:${#typed}}")
    # A type, an option or an operation that asks for more takes no space after it.
    [[ $candidate == *[:=\;] ]] && compopt -o nospace 2>/dev/null
  done
  ((files)) && compopt -o filenames 2>/dev/null
  return 0
}
complete -F _lcdpanel lcdpanel
