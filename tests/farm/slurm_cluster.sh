# A throw-away Slurm cluster on this machine, for tests: munged, slurmctld and NODES slurmd
# daemons on 127.0.0.1, each with its own port, spool, log and pid file under DIR. Nothing is
# read from or written to /etc; clients find the cluster through SLURM_CONF.
#
#   source tests/farm/slurm_cluster.sh
#   cluster_start DIR NODES     # exports SLURM_CONF; the partition is "farm"
#   cluster_stop                # stops every daemon cluster_start started (also safe when half-started)

cluster_pids=()

# Free TCP ports on 127.0.0.1, as many as asked, chosen by the kernel.
cluster_free_ports() {
  /usr/bin/python3 - "$1" <<'EOF'
import socket, sys
held = []
for _ in range(int(sys.argv[1])):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))
EOF
}

# Waits up to $2 seconds for the command $1 to succeed.
cluster_wait_for() {
  local deadline=$((SECONDS + $2))
  until eval "$1" >/dev/null 2>&1; do
    if ((SECONDS >= deadline)); then return 1; fi
    sleep 0.5
  done
}

# Starts a daemon in the foreground of a background job and remembers its pid.
cluster_daemon() {
  local log=$1
  shift
  "$@" >>"$log" 2>&1 &
  cluster_pids+=($!)
}

cluster_start() {
  local dir=$1 nodes=$2
  mkdir -p "$dir/munge" "$dir/state"
  chmod 700 "$dir/munge"
  local ports
  read -r -a ports <<<"$(cluster_free_ports $((nodes + 1)))"

  head -c 1024 /dev/urandom >"$dir/munge/munge.key"
  chmod 400 "$dir/munge/munge.key"
  cluster_daemon "$dir/munged.out" munged --foreground --force --socket="$dir/munge/socket" \
    --key-file="$dir/munge/munge.key" --pid-file="$dir/munge/munged.pid" --seed-file="$dir/munge/seed" \
    --log-file="$dir/munge/munged.log"
  cluster_wait_for "[[ -S '$dir/munge/socket' ]]" 20 || { echo "munged did not start" >&2; return 1; }

  local names=()
  for ((i = 1; i <= nodes; ++i)); do names+=("qm$i"); done
  {
    echo "ClusterName=qmfarm"
    echo "SlurmctldHost=localhost(127.0.0.1)"
    echo "SlurmctldPort=${ports[0]}"
    echo "SlurmUser=root"
    echo "SlurmdUser=root"
    echo "AuthType=auth/munge"
    echo "CredType=cred/munge"
    echo "AuthInfo=socket=$dir/munge/socket"
    echo "StateSaveLocation=$dir/state"
    echo "SlurmdSpoolDir=$dir/spool-%n"
    echo "SlurmctldPidFile=$dir/slurmctld.pid"
    echo "SlurmdPidFile=$dir/slurmd-%n.pid"
    echo "SlurmctldLogFile=$dir/slurmctld.log"
    echo "SlurmdLogFile=$dir/slurmd-%n.log"
    echo "ProctrackType=proctrack/linuxproc"
    echo "TaskPlugin=task/none"
    echo "JobAcctGatherType=jobacct_gather/none"
    echo "AccountingStorageType=accounting_storage/none"
    echo "SelectType=select/cons_tres"
    echo "SelectTypeParameters=CR_CPU"
    echo "MpiDefault=none"
    echo "ReturnToService=2"
    echo "SchedulerType=sched/backfill"
    echo "SchedulerParameters=sched_interval=1"
    echo "JobRequeue=1"
    echo "MinJobAge=600"
    echo "KillWait=5"
    echo "SlurmdTimeout=30"
    echo "InactiveLimit=0"
    for ((i = 1; i <= nodes; ++i)); do
      echo "NodeName=${names[i - 1]} NodeHostname=$(hostname) NodeAddr=127.0.0.1 Port=${ports[i]} CPUs=1 State=UNKNOWN"
    done
    echo "PartitionName=farm Nodes=$(IFS=,; echo "${names[*]}") Default=YES MaxTime=INFINITE State=UP OverSubscribe=NO"
  } >"$dir/slurm.conf"
  export SLURM_CONF=$dir/slurm.conf

  cluster_daemon "$dir/slurmctld.out" slurmctld -D -i -f "$SLURM_CONF"
  cluster_wait_for "scontrol ping | grep -q UP" 30 || { echo "slurmctld did not start" >&2; return 1; }
  for name in "${names[@]}"; do
    mkdir -p "$dir/spool-$name"
    cluster_daemon "$dir/slurmd-$name.out" slurmd -D -N "$name" -f "$SLURM_CONF"
  done
  cluster_wait_for "[[ \$(sinfo -h -o '%D %t' -t idle | awk '{n += \$1} END {print n + 0}') -eq $nodes ]]" 60 ||
    { echo "the slurmd nodes did not come up:" >&2; sinfo >&2; return 1; }
}

cluster_stop() {
  local pid
  for ((i = ${#cluster_pids[@]} - 1; i >= 0; --i)); do
    pid=${cluster_pids[i]}
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  cluster_pids=()
}
