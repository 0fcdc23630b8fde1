#!/bin/sh
# Runs a test against a throwaway PostgreSQL cluster of its own: pg_virtualenv creates it, sets PGHOST, PGPORT,
# PGUSER and PGPASSWORD for the command, and drops the cluster afterwards, whatever the outcome.
set -e
if ! command -v pg_virtualenv >/dev/null 2>&1; then
    echo "pg_virtualenv is missing: install postgresql (tools/deps.sh)" >&2
    exit 1
fi
export CELVANE_TEST_SERVER=1
# Several tests may run at once: each cluster lives in a folder of its own (-t, also as root) and listens on a
# port the system has just handed out as free, instead of the fixed cluster of the system's folders.
if [ -z "${PGPORT:-}" ]; then
    PGPORT=$(perl -MIO::Socket::INET -e \
        'my $s = IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1", LocalPort => 0) or die "$!\n";
         print $s->sockport, "\n";')
    export PGPORT
fi
exec pg_virtualenv -t -- "$@"
