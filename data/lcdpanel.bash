# bash completion for lcdpanel                               -*- shell-script -*-
# The options; the forms of a port setting, with the device nodes of this
# machine; the --dither methods; the operations of --do and --send; file and
# folder names where the option takes one. Lists joined by ',' complete their
# last item.

_lcdpanel_options=(--port --picture --dither --list-ports --replay --png --png-end --frames
  --gif --zoom --quiet --json
  --map --do --send --help --version)
_lcdpanel_operations=(init cls fill fill102 draw reset off time hv-gen= vop= bias= temp=)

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

# Adds the names of files (or, with -d, of folders) that start with $1.
_lcdpanel_files() {
  local kind=-f
  if [[ $1 == -d ]]; then
    kind=-d
    shift
  fi
  local name
  while IFS= read -r name; do
    candidates+=("$name")
  done < <(compgen "$kind" -- "$1")
  files=1
}

# The last entry of a port setting: a form, or what follows its ':' or ';'.
_lcdpanel_port_entry() {
  local entry=$1 kind=${1%%[:;]*}
  if [[ $entry == *\;* ]]; then
    local head=${entry%;*} option=${entry##*;} names=()
    case $kind in
      ppdev | direct) names=(pace=) ;;
      ftdi) names=(pace= serial= usb= interface= pin1= pin2= pin3= pin4= pin5= pin6= pin7= pin8=
        pin9= pin14= pin16= pin17=) ;;
      gpio) names=(pace= pin1= pin2= pin3= pin4= pin5= pin6= pin7= pin8= pin9= pin14= pin16=
        pin17=) ;;
      spidev) names=(gpio= dc= reset= hz= mode=) ;;
      mpsse) names=(serial= usb= interface= dc= reset= hz=) ;;
    esac
    local before=${#candidates[@]} i
    _lcdpanel_matching "$option" "${names[@]}"
    for ((i = before; i < ${#candidates[@]}; i++)); do
      candidates[i]="$head;${candidates[i]}"
    done
    return
  fi
  if [[ $entry != *:* ]]; then
    _lcdpanel_matching "$entry" auto ppdev: direct emulator trace: vcd: capture: ftdi ftdi: gpio: \
      spidev: mpsse mpsse:
    return
  fi
  local path=${entry#*:} before=${#candidates[@]} i
  case $kind in
    ppdev) _lcdpanel_nodes "$path" '/dev/parport[0-9]*' ;;
    gpio) _lcdpanel_nodes "$path" '/dev/gpiochip[0-9]*' ;;
    spidev) _lcdpanel_nodes "$path" '/dev/spidev[0-9]*' ;;
    trace | vcd) _lcdpanel_files "$path" ;;
    capture) _lcdpanel_files -d "$path" ;;
  esac
  for ((i = before; i < ${#candidates[@]}; i++)); do
    candidates[i]="$kind:${candidates[i]}"
  done
}

_lcdpanel() {
  # The words as typed, rebuilt from the line: bash splits them at ':' and '='
  # too, which the port forms and --option=value are full of.
  local line=${COMP_LINE:0:COMP_POINT}
  local cur=${line##*[[:space:]]}
  local before=${line%"$cur"}
  before=${before%"${before##*[![:space:]]}"}
  local prev=${before##*[[:space:]]}
  local option=$prev value=$cur
  if [[ $cur == --*=* ]]; then
    option=${cur%%=*}
    value=${cur#*=}
  fi
  # A value in quotes: readline completes inside them, without word breaks.
  local quoted=0
  if [[ $value == [\'\"]* ]]; then
    value=${value:1}
    quoted=1
  fi
  local -a candidates=()
  local files=0

  case $option in
    --port)
      local head=${value%,*}
      [[ $head == "$value" ]] && head=
      local last=${value##*,} i
      _lcdpanel_port_entry "$last"
      for ((i = 0; i < ${#candidates[@]}; i++)); do
        candidates[i]="${head:+$head,}${candidates[i]}"
      done
      ;;
    --do | --send)
      local head=${value%,*} words=("${_lcdpanel_operations[@]}")
      [[ $head == "$value" ]] && head=
      [[ $option == --do ]] && words+=(pause=)
      local last=${value##*,} i
      _lcdpanel_matching "$last" "${words[@]}"
      for ((i = 0; i < ${#candidates[@]}; i++)); do
        candidates[i]="${head:+$head,}${candidates[i]}"
      done
      ;;
    --dither) _lcdpanel_matching "$value" auto none ordered diffuse ;;
    --picture | --replay | --png | --png-end | --gif) _lcdpanel_files "$value" ;;
    --frames) _lcdpanel_files -d "$value" ;;
    --map | --zoom) ;;
    *)
      if [[ $cur == -* || -z $cur ]]; then
        _lcdpanel_matching "$cur" "${_lcdpanel_options[@]}"
      fi
      value=$cur
      ;;
  esac

  # Readline replaces only the text after the last word-break character
  # (':' and '=' among them), so that much of each candidate goes.
  local typed=${cur%"$value"} kept=$cur
  if ((quoted)); then
    kept=$typed
  else
    while [[ -n $kept && $COMP_WORDBREAKS != *"${kept: -1}"* ]]; do
      kept=${kept%?}
    done
  fi
  COMPREPLY=()
  local candidate
  for candidate in "${candidates[@]}"; do
    candidate=$typed$candidate
    COMPREPLY+=("${candidate#"$kept"}")
  done

  # A form, an option or an operation that asks for more takes no space after it.
  local last
  for last in "${COMPREPLY[@]}"; do
    if [[ $last == *[:=] ]]; then
      compopt -o nospace 2>/dev/null
      break
    fi
  done
  ((files)) && compopt -o filenames 2>/dev/null
  return 0
}
complete -F _lcdpanel lcdpanel
