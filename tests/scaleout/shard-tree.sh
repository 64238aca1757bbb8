# Shared by the shard tests (sourced): the archive they cut into shards and
# the checks that shards together did one run's work.
#   make_archive DIR SAMPLES   the tree: equal names in several folders, a
#                             case clash, names that split channels share,
#                             broken recordings, a dot folder, a text file
#   records ARCHIVE OUTDIR REPORT...  per-file records, folders taken off, sorted
#   failed ARCHIVE REPORT...          the failed sources below ARCHIVE, sorted
#   snapshot DIR              inode, size and time of every file (a file
#                             written again has a new inode)

make_archive() {
  local archive=$1 samples=$2
  local one=$samples/2026-12-01/agent-1001/call-0001.wav
  local two=$samples/2026-12-01/agent-1001/call-0002.wav # two channels
  local three=$samples/2026-12-02/agent-1002/call-0003.wav
  local four=$samples/2026-12-02/agent-1002/call-0004.WAV # two channels
  put() { mkdir -p "$(dirname "$archive/$2")" && cp "$1" "$archive/$2"; }
  put "$one" 2026-12-01/agent-1001/call-0001.wav
  put "$three" 2026-12-01/agent-1002/call-0001.wav
  put "$four" 2026-12-02/call-0001.WAV
  put "$two" 2026-12-02/call-0001-1.wav
  put "$two" 2026-12-03/Call-0005.wav
  put "$one" 2026-12-03/call-0005.wav
  put "$four" 2026-12-03/call-0005-2.WAV
  put "$two" "2026-12-02/通话 0002.wav"
  put "$samples/2026-12-02/already-pcm.wav" 2026-12-02/already-pcm.wav
  put "$samples/2026-12-02/agent-1002/notes.txt" 2026-12-02/notes.txt
  put "$one" .trash/call-0001.wav
  local i
  for i in 1 2 3 4 5 6 7 8 9; do put "$three" "2026-12-04/agent-100$i/call-10$i.wav"; done
  # Broken: cut inside the format chunk, a header alone, not RIFF at all.
  head -c 30 "$three" > "$archive/2026-12-01/agent-1001/call-0002.wav"
  mkdir -p "$archive/2026-12-02/agent-1003" && head -c 12 "$one" > "$archive/2026-12-02/agent-1003/call-0001.wav"
  mkdir -p "$archive/2026-12-05" && echo "not a recording" > "$archive/2026-12-05/call-0009.wav"
}

records() {
  local archive=$1 outdir=$2; shift 2
  jq -c --arg a "$archive/" --arg o "$outdir/" 'select(.source) |
    {source: (.source | ltrimstr($a)), output: ((.output // "") | ltrimstr($o)),
     outputs: [(.outputs // [])[] | ltrimstr($o)], status, reason: ((.reason // "") | gsub($a; ""))}' "$@" | sort
}

failed() {
  local archive=$1; shift
  jq -r --arg a "$archive/" 'select(.status == "failed") | .source | ltrimstr($a)' "$@" | sort
}

snapshot() { (cd "$1" && find . -type f -printf '%i %s %T@ %p\n' | sort -k4); }
