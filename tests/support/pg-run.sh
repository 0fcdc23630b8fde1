#!/bin/sh
# Runs a test against a throwaway PostgreSQL cluster of its own: pg_virtualenv creates it, sets PGHOST, PGPORT,
# PGUSER and PGPASSWORD for the command, and drops the cluster afterwards, whatever the outcome.
set -e
if ! command -v pg_virtualenv >/dev/null 2>&1; then
    echo "pg_virtualenv is missing: install postgresql (tools/deps.sh)" >&2
    exit 1
fi
export CELVANE_TEST_SERVER=1
exec pg_virtualenv -- "$@"
