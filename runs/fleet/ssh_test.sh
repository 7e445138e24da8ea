#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The fleet playbook over SSH, as users run it, against this machine: an
# sshd of its own on two loopback addresses with key authentication only,
# one host logged into as root and one as an unprivileged user, and a
# third inventory host that does not answer. The two give a series of one
# whole run each, one host after the other (one_at_a_time), which `table`
# shows; the third is named unreachable. The sshd, the user it made and
# everything else are gone when it ends, however it ends.
#   runs/fleet/ssh_test.sh TARBALLS SCHEMA TOLVANE_RUNS
# Needs root (sshd, a user of its own), openssh-server and ansible-core.
set -euo pipefail
(($# == 3)) ||
  { echo "usage: ssh_test.sh TARBALLS SCHEMA TOLVANE_RUNS" >&2; exit 2; }
tarballs=$(realpath "$1")
schema=$(realpath "$2")
tolvane_runs=$(realpath "$3")
here=$(realpath "$(dirname "$0")")
((EUID == 0)) || { echo "ssh_test.sh: needs root, for sshd" >&2; exit 2; }

# Every architecture that a tarball is made for has its triple in the
# playbook.
python3 - "$here/series.yml" "$here/../../cmake/toolchains" <<'PY'
import glob, os, sys, yaml
known = set(yaml.safe_load(open(sys.argv[1]))[0]["vars"]["triples"].values())
made = {os.path.basename(p)[:-len(".cmake")]
        for p in glob.glob(os.path.join(sys.argv[2], "*-linux-*.cmake"))}
missing = sorted(made - known)
if missing or not made:
    sys.exit(f"ssh_test.sh: the playbook has no host for {missing or made}")
PY

work=$(mktemp -d /tmp/tolvane-fleet.XXXXXX)
chmod 755 "$work"
user=tolvane-fleet
made_user=
sshd_pid=
finish() {
  # Ansible's connections, kept open between its tasks, are closed first,
  # and with them the sessions that the user's processes run in.
  for socket in "$work"/mux-*; do
    [[ -S $socket ]] && ssh -o ControlPath="$socket" -O exit host 2>/dev/null
  done
  if [[ -n $sshd_pid ]]; then
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
  fi
  if [[ -n $made_user ]]; then
    # Its last processes may take a moment to end.
    for _ in $(seq 50); do
      userdel -r "$user" 2>/dev/null && break
      sleep 0.1
    done
    id "$user" >/dev/null 2>&1 &&
      echo "ssh_test.sh: the user $user is left" >&2
  fi
  rm -rf "$work"
}
trap finish EXIT

if ! id "$user" >/dev/null 2>&1; then
  useradd --create-home --shell /bin/sh "$user"
  made_user=yes
  # No password, and not locked ("!"), which sshd would refuse even a key.
  usermod -p '*' "$user"
fi

# A free port: one that a socket was just given, on both addresses.
port=$(python3 -c '
import socket
for _ in range(50):
    s = socket.socket(); s.bind(("127.0.0.2", 0)); port = s.getsockname()[1]
    t = socket.socket()
    try:
        t.bind(("127.0.0.3", port)); print(port); break
    except OSError:
        pass
    finally:
        s.close(); t.close()
')
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
mkdir -p "$work/keys"
for who in root "$user"; do
  install -m 644 "$work/client_key.pub" "$work/keys/$who"
done
printf '[127.0.0.2]:%s %s\n[127.0.0.3]:%s %s\n' \
  "$port" "$(cat "$work/host_key.pub")" "$port" "$(cat "$work/host_key.pub")" \
  >"$work/known_hosts"
cat >"$work/sshd_config" <<CONF
ListenAddress 127.0.0.2:$port
ListenAddress 127.0.0.3:$port
HostKey $work/host_key
PidFile $work/sshd.pid
AuthorizedKeysFile $work/keys/%u
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowUsers root $user
UsePAM no
Subsystem sftp internal-sftp
StrictModes no
LoginGraceTime 30
CONF
mkdir -p /run/sshd
# Not a daemon, so that this script holds its PID; its log beside it.
/usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
sshd_pid=$!
for _ in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.2', $port), 1)" \
    2>/dev/null && break
  sleep 0.1
done

# 127.0.0.4 holds no sshd: the connection is refused at once.
cat >"$work/hosts" <<INV
as-root ansible_host=127.0.0.2 ansible_port=$port ansible_user=root
as-user ansible_host=127.0.0.3 ansible_port=$port ansible_user=$user
silent ansible_host=127.0.0.4 ansible_port=$port ansible_user=root
INV
mkdir "$work/results"
status=0
ANSIBLE_HOST_KEY_CHECKING=true ANSIBLE_NOCOLOR=1 \
ANSIBLE_SSH_ARGS="-o UserKnownHostsFile=$work/known_hosts -o IdentitiesOnly=yes -o ConnectTimeout=10 -o ControlMaster=auto -o ControlPersist=30s -o ControlPath=$work/mux-%C" \
  timeout 600 ansible-playbook -i "$work/hosts" "$here/series.yml" \
  --private-key "$work/client_key" \
  -e tarballs="$tarballs" -e results="$work/results" -e runs=1 \
  -e one_at_a_time=true >"$work/playbook.log" 2>&1 || status=$?
cat "$work/playbook.log"
# 4: a host was unreachable, and nothing else failed.
if ((status != 4)); then
  echo "ssh_test.sh: ansible-playbook exited $status, not 4" >&2
  cat "$work/sshd.log" >&2
  exit 1
fi
grep -Eq '^silent +: .*unreachable=1' "$work/playbook.log" ||
  { echo "ssh_test.sh: the silent host not named unreachable" >&2; exit 1; }

python3 - "$work/results" "$schema" <<'PY'
import json, os, sys, jsonschema, datetime
results, schema = sys.argv[1], json.load(open(sys.argv[2]))
names = sorted(os.listdir(results))
assert names == ["as-root.json", "as-user.json"], names
span = {}
for name in names:
    series = json.load(open(os.path.join(results, name)))
    jsonschema.validate(series, schema)
    assert series["program"]["build"] == "static", series["program"]
    assert series["complete"] and series["runs"][0]["index"] > 0, series["runs"]
    start = datetime.datetime.fromisoformat(series["date"].replace("Z", "+00:00"))
    span[name] = (start.timestamp(), start.timestamp() + series["runs"][0]["seconds"])
# One after the other: the second began once the first had ended (the
# dates are whole seconds).
first, second = sorted(span.values())
assert second[0] >= first[1] - 1, f"the series overlapped: {span}"
PY
"$tolvane_runs" table "$work/results/as-root.json" "$work/results/as-user.json"
echo "the playbook ran a series over SSH on two hosts, one as root and one as $user, and named the third unreachable"
