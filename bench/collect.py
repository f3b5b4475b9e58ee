#!/usr/bin/env python3
"""Gathers the outputs of the benchmark programs into one results file, and prints its table.

  collect.py --decode D.json --save S.json --desktop T.json --export E.json --day Y.json
             --hidden H.json --stripped BIN --stripped-hooks BIN --rounds N   > results.json
  collect.py --export E.json --rounds N             > results.json   (any subset of the inputs)
  collect.py --summary results.json
"""
import argparse
import datetime
import json
import os
import platform
import statistics


def summary(values):
    values = sorted(values)
    if not values:
        return {"median": None, "min": None, "max": None, "rounds": 0}
    return {"median": statistics.median(values), "min": values[0], "max": values[-1],
            "rounds": len(values)}


def decode_figures(path):
    """GB/s per benchmark and size; repetition 0 is the warm-up and is dropped."""
    runs = json.load(open(path))["benchmarks"]
    series = {}
    for run in runs:
        if run.get("run_type") != "iteration" or run.get("repetition_index", 0) == 0:
            continue
        name, size = run["run_name"].split("/")[:2]
        series.setdefault(size, {}).setdefault(name, {})[run["repetition_index"]] = (
            run["bytes_per_second"] / 1e9)
    out = {}
    for size, by_name in sorted(series.items(), key=lambda kv: int(kv[0])):
        for way, suffix in (("", ""), (" in 1 MiB pieces", "Pieces")):
            dec = by_name.get("BM_DecodeLenient" + suffix, {})
            ref = by_name.get("BM_Memcpy" + suffix, {})
            paired = [dec[i] / ref[i] for i in dec if i in ref and ref[i]]
            out[str(int(size) // 1_000_000) + "MB" + way] = {
                "decode_GBps": summary(list(dec.values())),
                "memcpy_GBps": summary(list(ref.values())),
                "ratio": summary(paired),
            }
    return out


def collect(args):
    out = {
        "date": datetime.date.today().isoformat(),
        "machine": {"cores": os.cpu_count(), "system": platform.platform(),
                    "note": args.note},
        "rounds": args.rounds,
        "warmup_rounds_discarded": 1,
    }
    if args.decode:
        out["base64_decode"] = decode_figures(args.decode)
    if args.save:
        out["save_native_part"] = json.load(open(args.save))
    if args.desktop:
        out["desktop"] = json.load(open(args.desktop))
    if args.export:
        out["export"] = json.load(open(args.export))
    if args.day:
        out["day_in_the_tray"] = json.load(open(args.day))
    if args.hidden:
        out["hidden_in_the_tray"] = json.load(open(args.hidden))
    if args.stripped:
        out["stripped_size_bytes"] = {
            "release": os.path.getsize(args.stripped),
            "release_with_test_hooks": os.path.getsize(args.stripped_hooks)}
    return out


def fmt(s, unit="", digits=2):
    if not s or s.get("median") is None:
        return "n/a"
    f = "{:.%df}" % digits
    return (f + "{} ({}-{})").format(s["median"], unit, f.format(s["min"]), f.format(s["max"]))


def desktop_rows(d):
    m = d["tree_pss_mb_5s_after_load"]
    p = d["tree_private_dirty_mb_5s_after_load"]
    return [
        ("launch to load, ratio to bare window", fmt(d["launch_to_load_ms"]["ratio"], "x"),
         "<= 1.0x", "program " + fmt(d["launch_to_load_ms"]["program"], " ms", 0)
         + ", bare " + fmt(d["launch_to_load_ms"]["bare_window"], " ms", 0)),
        ("tree PSS 5 s after load, ratio", fmt(m["ratio"], "x"), "<= 1.05x",
         "program " + fmt(m["program"], " MB", 1) + ", bare " + fmt(m["bare_window"], " MB", 1)),
        ("tree Private_Dirty 5 s after load, ratio", fmt(p["ratio"], "x"), "(<= 1.05x)",
         "program " + fmt(p["program"], " MB", 1) + ", bare "
         + fmt(p["bare_window"], " MB", 1) + "; not shared with other processes"),
    ]


def channel_rows(e):
    if "error" in e:
        return [("channel echo", "failed: " + str(e["error"]), "", "")]
    return [
        ("channel round trip (median of round medians)", fmt(e["round_trip_median_ms"], " ms"),
         "<= 2 ms", "mean " + fmt(e["round_trip_mean_ms"], " ms", 3) + "; timer grain 1 ms"),
        ("channel burst of 1,000", fmt(e["burst_events_per_second"], "/s", 0), ">= 5,000/s",
         "lost %d, short bursts %d, out of order %d" % (
             e["lost_sequential"], e["bursts_short"], e["bursts_out_of_order"])),
    ]


def export_steps(x):
    return ("click to writing " + fmt(x["click_to_started_ms"], " ms", 0)
            + ", then to dorvan-saved " + fmt(x["started_to_saved_ms"], " ms", 0)
            + "; the network process's writing thread on CPU "
            + fmt(x["network_process_busiest_thread_cpu_ms"], " ms", 0) + ", waiting for a CPU "
            + fmt(x["network_process_busiest_thread_runqueue_ms"], " ms", 0)
            + "; failed rounds %d, update alerts %d, %d rounds" % (
                x["failed_rounds"], x["update_alerts_shown"], x["click_to_saved_ms"]["rounds"]))


def peak_kib(x):
    peak = x["peak_extra_memory_of_program_process_to_file_size"]
    if peak.get("median") is None:
        return ""
    return " (%.0f KiB)" % (peak["median"] * x["file_bytes"] / 1024)


def export_rows(e):
    """Exports streamed through the web view's downloads (export_bench since they stream)."""
    small, large, largest = e["export_100MB"], e["export_1GiB"], e["largest_export"]
    rows = [
        ("100 MB export, click to dorvan-saved, ratio to readAsDataURL",
         fmt(small["ratio"], "x", 3), "<= 0.1x",
         "export " + fmt(small["click_to_saved_ms"], " ms", 0) + ", readAsDataURL "
         + fmt(small["read_as_data_url_ms"], " ms", 0) + "; " + export_steps(small)),
        ("1 GiB export, click to dorvan-saved, ratio to cp into Downloads",
         fmt(large["ratio"], "x"), "report; <= 3x",
         "export " + fmt(large["click_to_saved_ms"], " ms", 0) + ", cp "
         + fmt(large["cp_ms"], " ms", 0) + " (both warm, nothing synced; cp on CPU "
         + fmt(large.get("cp_ms_cpu"), " ms", 0) + "); " + export_steps(large)),
        ("peak extra memory of the program's process, 1 GiB export",
         fmt(large["peak_extra_memory_of_program_process_to_file_size"], "x", 5), "<= 0.03x",
         "of the file size%s (VmHWM after reset, less VmRSS at the reset); 100 MB export "
         % peak_kib(large)
         + fmt(small["peak_extra_memory_of_program_process_to_file_size"], "x", 4)
         + peak_kib(small)),
    ]
    tries = "; ".join(
        "%.0f MiB: %s" % (t["bytes"] / 2**20, t["error"] if "error" in t else
                          "%d of %d rounds identical, %s" % (
                              t["saved_identical_rounds"], t["rounds"],
                              fmt(t["click_to_saved_ms"], " ms", 0)))
        for t in largest["tries"])
    rows.append(("largest export saved byte-identical",
                 "%.0f MiB" % (largest["largest_saved_identical_bytes"] / 2**20), "4 GiB",
                 "Blob of %d MiB parts; " % (largest["tries"][0]["part_bytes"] // 2**20) + tries))
    return rows


def readasdataurl_export_rows(x):
    """Exports as they were saved before they streamed: readAsDataURL, then dorvan-save-file."""
    steps = x["steps_of_a_direct_save_ms"]
    return [
        ("100 MB export, click to dorvan-saved, ratio to readAsDataURL", fmt(x["ratio"], "x"),
         "<= 2x", "save " + fmt(x["click_to_saved_ms"], " ms", 0) + ", readAsDataURL "
         + fmt(x["read_as_data_url_ms"], " ms", 0) + "; steps: read "
         + fmt(steps["readMs"], " ms", 0) + ", stringify " + fmt(steps["stringifyMs"], " ms", 0)
         + ", emit taken " + fmt(steps["emitTakenMs"], " ms", 0) + ", saved after "
         + fmt(steps["savedAfterTakenMs"], " ms", 0) + "; failed rounds %d, update alerts %d"
         % (x["failed_rounds"], x["update_alerts_shown"])),
        ("peak extra memory of the program's process, 100 MB export",
         fmt(x["peak_extra_memory_of_program_process_to_file_size"], "x"), "<= 3x",
         "of the file size (VmHWM after reset, less VmRSS at the reset)"),
    ]


def day_rows(d):
    """Per process of the tree, in the order the bench met them (the program first)."""
    rows = []
    # The program first, then WebKit's processes.
    for key, p in sorted(d["processes"].items(), key=lambda kv: kv[0].startswith("WebKit")):
        if not p.get("samples"):
            continue
        name = key.rsplit(" ", 1)[0]
        program = not name.startswith("WebKit")
        rows.append(("private memory growth per hour, %s" % ("program" if program else name),
                     "%+.1f MiB/h" % p["private_dirty_mb_per_hour"],
                     "<= 10 MiB/h" if program else "",
                     "%.1f to %.1f MB over %.0f min after %.0f of warm-up; open files %d to %d "
                     "(max %d), threads %d to %d (max %d)" % (
                         p["private_dirty_mb_after_warm_up"], p["private_dirty_mb_at_end"],
                         d["minutes"] - d["warm_up_minutes"], d["warm_up_minutes"],
                         p["open_files_after_warm_up"], p["open_files_at_end"],
                         p["open_files_max"], p["threads_after_warm_up"], p["threads_at_end"],
                         p["threads_max"])))
    if rows:
        rows[0] = rows[0][:3] + (rows[0][3] + "; %d exports, %d hides, %d shows (%d by a second "
                                 "launch), %d tray routes, %d reloads, %d failed actions" % (
                                     d["exports_saved"], d["hides"], d["shows"],
                                     d["second_launches"], d["tray_routes"], d["reloads"],
                                     d["failed_actions"]),)
    return rows


def hidden_rows(h):
    rows = []
    for binary, r in h.items():
        if not isinstance(r, dict) or "hidden_to_shown" not in r:
            continue
        rows.append(("tree private memory hidden %d s, ratio to shown" % h["hidden_seconds"],
                     fmt(r["hidden_to_shown"], "x"), "<= 0.7x",
                     "shown " + fmt(r["tree_private_dirty_shown_mb"], " MB", 1) + ", hidden "
                     + fmt(r["tree_private_dirty_hidden_mb"], " MB", 1)
                     + "; tray click to visible " + fmt(r["tray_click_to_visible_ms"], " ms", 0)
                     + "; reloads %d, rounds where the tray's count did not rise at the end %d" % (
                         r["reloads"], r["rounds_where_counts_missed_the_tray"])))
    return rows


def print_summary(path):
    r = json.load(open(path))
    rows = []
    if "desktop" in r:
        rows += desktop_rows(r["desktop"])
    if "export" in r:
        rows += export_rows(r["export"])
    elif "export_100MB" in r:
        rows += readasdataurl_export_rows(r["export_100MB"])
    for size in r.get("save_native_part", {}).get("sizes", []):
        mb = size["file_bytes"] // 1_000_000
        rows.append(("native save %d MB, throughput ratio" % mb,
                     fmt(size["ratio_native_to_reference"], "x", 3), ">= 0.5x",
                     "native " + fmt(size["native_MBps"], " MB/s", 0) + ", memcpy+write "
                     + fmt(size["reference_MBps"], " MB/s", 0) + "; JSON parse "
                     + fmt(size["share_of_native_time_in_json_parse"], "", 2) + " of the time"))
        if mb == 100:
            rows.append(("peak extra memory, native save 100 MB",
                         fmt(size["peak_extra_memory_to_file_size"], "x"), "",
                         "of the file size (bench process, the native part only)"))
    for size, f in r.get("base64_decode", {}).items():
        rows.append(("base64 decode %s" % size, fmt(f["decode_GBps"], " GB/s"), ">= 2 GB/s",
                     "memcpy " + fmt(f["memcpy_GBps"], " GB/s") + ", ratio "
                     + fmt(f["ratio"], "x")))
    if "desktop" in r:
        rows += channel_rows(r["desktop"]["channel_echo"])
    if "day_in_the_tray" in r:
        rows += day_rows(r["day_in_the_tray"])
    if "hidden_in_the_tray" in r:
        rows += hidden_rows(r["hidden_in_the_tray"])
    if "stripped_size_bytes" in r:
        s = r["stripped_size_bytes"]
        rows.append(("stripped dorvan-desktop", "%.2f MB" % (s["release"] / 1e6), "<= 2 MB",
                     "with test hooks %.2f MB" % (s["release_with_test_hooks"] / 1e6)))
    print("%s, %d cores, %d rounds after 1 warm-up; median (min-max)" % (
        r["date"], r["machine"]["cores"], r["rounds"]))
    print("| Figure | Measured | Target | Detail |")
    print("|---|---|---|---|")
    for row in rows:
        print("| %s |" % " | ".join(row))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--summary")
    p.add_argument("--decode")
    p.add_argument("--save")
    p.add_argument("--desktop")
    p.add_argument("--export")
    p.add_argument("--day")
    p.add_argument("--hidden")
    p.add_argument("--stripped")
    p.add_argument("--stripped-hooks")
    p.add_argument("--rounds", type=int, default=7)
    p.add_argument("--note", default="shared machine, other builds and tests running: noisy")
    args = p.parse_args()
    if args.summary:
        print_summary(args.summary)
    else:
        print(json.dumps(collect(args), indent=2))


if __name__ == "__main__":
    main()
