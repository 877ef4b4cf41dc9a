#!/usr/bin/env bash
# Placeholder until the simulators and the program stand.
echo "The demo needs the program and its simulators, which are not built yet."
