# Shared by the Slurm scripts: the frame range of an array task, and where a clip's parts go.
#   range_of TASK CHUNK FRAMES   -> "A-B"
#   part_of OUTPUT TASK          -> the part a task of a .mov/.mkv OUTPUT renders

range_of() {
  local first=$(($1 * $2))
  local last=$((first + $2 - 1 < $3 - 1 ? first + $2 - 1 : $3 - 1))
  echo "$first-$last"
}

part_of() {
  local extension=${1##*.}
  printf '%s.parts/part_%05d.%s\n' "$1" "$2" "$extension"
}

is_sequence() {
  [[ $1 == *%*d*.png ]]
}
