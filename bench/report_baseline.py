#!/usr/bin/env python3
"""The figures of "torvin-host report --json" in plain Python, for bench/run-report: report_baseline.py LOG..."""
import collections, json, re, sys
FIELD = re.compile(r'(\w+)=("(?:[^"\\]|\\.)*"|\S*)')
runs, answers, days, hours, ms = 0, collections.Counter(), collections.Counter(), [0] * 24, collections.Counter()
senders = collections.defaultdict(lambda: [0, 0, 0, 0])
groups, recoveries, lines_sent, failures, slow, undeleted, first, last = {}, collections.Counter(), 0, 0, [], [], None, None
for line in (line for name in sys.argv[1:] for line in open(name, encoding="latin-1")):
    f = {k: re.sub(r'\\(.)', r'\1', v[1:-1]) if v.startswith('"') else v for k, v in FIELD.findall(line)}
    t, n, d = f["time"], int(f.get("lines", 0)), int(f["ms"])
    runs, lines_sent, first, last = runs + 1, lines_sent + n, min(first or t, t), max(last or t, t)
    answers[f["answer"]] += 1; days[t[:10]] += 1; hours[int(t[11:13])] += 1; ms[d] += 1
    slow = sorted(slow + [(-d, t, f["sender"], f["title"], n)])[:5]
    if f["sender"]:
        s = senders[f["sender"]]; s[0] += 1; s[1] += n; s[2] += f.get("saved") == "yes"; s[3] += f.get("deleted") == "yes"
    if f["status"] == "1":
        failures += 1
        g = groups.setdefault(f.get("error", "").replace(f.get("request") or "\0", "<request>"), [0, t, t, None])
        g[0], g[1] = g[0] + 1, min(g[1], t)
        if t >= g[2]: g[2], g[3] = t, f.get("request")
    if "recovery" in f: recoveries[f["recovery"]] += 1
    if "undeleted" in f: undeleted.append((t, f["undeleted"]))
def rank(p, below=0):
    for d in sorted(ms):
        below += ms[d]
        if below * 100 >= p * runs: return d
print(json.dumps({"first": first, "last": last, "runs": runs, "failures": failures, "answers": answers, "lines_sent": lines_sent,
    "days": days, "runs_per_hour": hours, "senders": len(senders), "busiest_senders": sorted(senders.items(), key=lambda s: (-s[1][0], s[0]))[:10],
    "failure_groups": sorted(groups.items(), key=lambda g: (-g[1][0], g[1][1], g[0])), "recoveries": recoveries,
    "undeleted": [len(undeleted), sorted(undeleted)[:10]], "median_ms": rank(50), "p90_ms": rank(90), "p99_ms": rank(99),
    "longest_ms": -slow[0][0] if slow else None, "slowest": slow}))
