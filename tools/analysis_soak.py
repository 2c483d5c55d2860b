#!/usr/bin/env python3
"""Analysis soak: drives the engine in its run directory through random
analysis sessions, the way a user clicking around a graphical interface
would, and reports every answer that is missing or wrong.

    tools/analysis_soak.py RUN_DIR [--runs 50] [--steps 40] [--seed 1] [--uci]
                                   [--engine ./velkan64] [--log FILE]

xboard (the default): `force`, then in random order `analyze`, a random
legal move, `undo`, `setboard` of a random position, `exit` and `.`, with
random pauses; after every step a made-up command `syncN` must be answered
with "Error (unknown command): syncN" (the engine has no `ping`; every
state must still read and answer input).
UCI (--uci): `position ... moves ...`, `go infinite`, `go ponder`,
`ponderhit`, `stop` (whose `bestmove` must be legal in the position
searched), `isready` (also during a search) and random moves and set-ups.

A fault is: the engine ends or crashes, an answer takes longer than
--timeout seconds (a hang), a line with "Illegal move" or "Error", or an
illegal best move. Each run starts a fresh engine and ends with `quit`,
which must end the process. The exit code is the number of faulty runs
(capped at 100). The positions and moves come from tools/chess_rules.py,
not from the engine under test.
"""
import argparse
import os
import random
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chess_rules import START_FEN, Position  # noqa: E402


class Fault(Exception):
    pass


class Engine:
    """The engine over pipes, with a line reader that can wait with a limit."""

    def __init__(self, command, directory, timeout, log):
        self.proc = subprocess.Popen(command, cwd=directory, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.timeout = timeout
        self.log = log
        self.pending = b""
        self.passed = []  # lines expect() read past, for the next drain()

    def send(self, line):
        if self.log:
            self.log.write("> %s\n" % line)
        try:
            self.proc.stdin.write((line + "\n").encode())
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            raise Fault("the engine ended (writing %r)" % line)

    def read_line(self, deadline):
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                code = self.proc.wait()
                raise Fault("the engine ended with code %d" % code)
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        text = line.decode(errors="replace").rstrip("\r")
        if self.log:
            self.log.write("< %s\n" % text)
        if ("Illegal move" in text or text.startswith("Error") or "tellusererror" in text) and \
                not text.startswith("Error (unknown command): sync"):
            raise Fault("engine said: " + text)
        return text

    def expect(self, accept, what):
        """Reads until a line satisfies accept; returns it."""
        deadline = time.monotonic() + self.timeout
        while True:
            line = self.read_line(deadline)
            if line is None:
                raise Fault("no %s within %g s" % (what, self.timeout))
            if accept(line):
                return line
            self.passed.append(line)

    def drain(self):
        """The lines expect() read past and what is there now (read without
        waiting, checked for faults)."""
        lines, self.passed = self.passed, []
        while (line := self.read_line(time.monotonic() + 0.001)) is not None:
            lines.append(line)
        return lines

    def quit(self):
        self.send("quit")
        try:
            self.proc.wait(timeout=self.timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Fault("quit did not end the engine")


def random_position(rng):
    """A position reached by up to 60 random legal plies from the start."""
    pos = Position(START_FEN)
    for _ in range(rng.randint(0, 60)):
        moves = pos.legal_moves()
        if not moves:
            break
        pos = pos.make(rng.choice(moves))
    return pos


def xboard_run(engine, rng, steps):
    engine.send("xboard")
    engine.send("protover 2")
    engine.expect(lambda l: "done=1" in l, "feature done=1")
    engine.send("new")
    engine.send("force")
    pos, history, analysing, ping = Position(START_FEN), [], False, 0
    for _ in range(steps):
        action = rng.choice(["analyze", "move", "move", "undo", "setboard", "exit", "."])
        if action == "analyze" and not analysing:
            engine.send("analyze")
            analysing = True
        elif action == "move":
            moves = pos.legal_moves()
            if moves:
                m = rng.choice(moves)
                engine.send(m.uci())
                history.append(pos)
                pos = pos.make(m)
        elif action == "undo" and history:
            engine.send("undo")
            pos = history.pop()
        elif action == "setboard":
            pos, history = random_position(rng), []
            engine.send("setboard " + pos.fen())
        elif action == "exit" and analysing:
            engine.send("exit")
            analysing = False
        elif action == "." and analysing:
            engine.send(".")
        time.sleep(rng.uniform(0, 0.3))
        ping += 1
        engine.send("sync%d" % ping)
        engine.expect(lambda l, n=ping: l.strip() == "Error (unknown command): sync%d" % n, "answer to sync%d" % ping)
    if analysing:
        engine.send("exit")


def uci_run(engine, rng, steps):
    engine.send("uci")
    engine.expect(lambda l: l.strip() == "uciok", "uciok")
    base, moves = Position(START_FEN), []
    searched = None  # the position of the running search
    pondering = False
    hit = False  # the running search was a ponder search and got its ponderhit

    def current():
        pos = base
        for m in moves:
            pos = pos.make(m)
        return pos

    def check_best_move(line):
        words = line.split()
        legal = {m.uci() for m in searched.legal_moves()}
        if legal and (len(words) < 2 or words[1] not in legal):
            raise Fault("illegal best move %r in %s" % (line, searched.fen()))

    def stop():
        engine.send("stop")
        check_best_move(engine.expect(lambda l: l.startswith("bestmove"), "bestmove after stop"))

    for _ in range(steps):
        action = rng.choice(["position", "go", "go", "ponder", "ponderhit", "stop", "isready", "move", "setup"])
        if searched is None:
            if action == "move":
                legal = current().legal_moves()
                if legal:
                    moves.append(rng.choice(legal))
            elif action == "setup":
                base, moves = random_position(rng), []
            elif action in ("position", "go", "ponder"):
                text = " moves " + " ".join(m.uci() for m in moves) if moves else ""
                engine.send("position fen " + base.fen() + text)
                if action != "position" and current().legal_moves():
                    engine.send("go infinite" if action == "go" else "go ponder")
                    searched, pondering, hit = current(), action == "ponder", False
        elif action == "ponderhit" and pondering:
            engine.send("ponderhit")
            pondering, hit = False, True
        elif action == "stop":
            stop()
            searched, pondering = None, False
        if action == "isready":
            engine.send("isready")
            engine.expect(lambda l: l.strip() == "readyok", "readyok")
        time.sleep(rng.uniform(0, 0.3))
        for line in engine.drain():
            # Only a ponder search that became a normal one (ponderhit) may
            # end by itself: without a clock it has no more to do after a
            # book move. `go infinite` and pondering wait for `stop`.
            if line.startswith("bestmove"):
                if searched is None or not hit:
                    raise Fault("%r before stop" % line)
                check_best_move(line)
                searched = None
    if searched is not None:
        stop()
    engine.send("isready")
    engine.expect(lambda l: l.strip() == "readyok", "readyok")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("run_dir")
    parser.add_argument("--engine", default="./velkan64")
    parser.add_argument("--runs", type=int, default=50)
    parser.add_argument("--steps", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=10.0)
    parser.add_argument("--uci", action="store_true")
    parser.add_argument("--log")
    args = parser.parse_args()
    log = open(args.log, "w") if args.log else None
    rng = random.Random(args.seed)
    faulty = 0
    for run in range(1, args.runs + 1):
        if log:
            log.write("# run %d\n" % run)
        engine = Engine([args.engine], args.run_dir, args.timeout, log)
        try:
            (uci_run if args.uci else xboard_run)(engine, rng, args.steps)
            engine.quit()
            print("run %d ok" % run, flush=True)
        except Fault as fault:
            faulty += 1
            print("run %d FAULT: %s" % (run, fault), flush=True)
            if engine.proc.poll() is None:
                engine.proc.kill()
                engine.proc.wait()
    print("%s: %d runs, %d with a fault" % ("uci" if args.uci else "xboard", args.runs, faulty))
    return min(faulty, 100)


if __name__ == "__main__":
    sys.exit(main())
