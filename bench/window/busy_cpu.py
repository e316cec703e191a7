#!/usr/bin/env python3
"""CPU the window costs while it waits: idle, with the guide download's busy
label (nothing moves), and with the add dialog's spinner turning, each during
a download that stalls on a loopback server. The real program under Xvfb,
where rendering is done in software (Mesa's llvmpipe), so every repainted
pixel is paid on the processor.

Usage: bench/window/busy_cpu.py BUILD_DIR   (e.g. build/release)
"""
import os
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(root, "tests", "e2e"))
from xvfb_session import XvfbSession  # noqa: E402

SECONDS = 5.0


def cpu_seconds(pid):
    total = 0.0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except FileNotFoundError:
            continue
        total += int(fields[11]) + int(fields[12])
    return total / os.sysconf("SC_CLK_TCK")


def share_of_a_core(pid):
    before, started = cpu_seconds(pid), time.monotonic()
    time.sleep(SECONDS)
    return 100.0 * (cpu_seconds(pid) - before) / (time.monotonic() - started)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "release"))
    veld_binary = os.path.join(build, "src", "veld")
    probe = os.path.join(build, "tests", "e2e", "x11_probe")
    with XvfbSession(1120, 680) as x:
        env = x.env()
        served = os.path.join(x.root, "served")
        os.makedirs(os.path.join(served, "files"))
        server = subprocess.Popen([sys.executable, os.path.join(root, "tests", "e2e", "loopback_server.py"),
                                   "--root", served], stdout=subprocess.PIPE, text=True)
        port = server.stdout.readline().split()[1]
        veld = subprocess.Popen([veld_binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            subprocess.run([probe, "find", "Veld", "20000"], env=env, check=True, capture_output=True)
            time.sleep(2.0)

            def xdo(*args):
                subprocess.run(["xdotool", *args], env=env, check=True)
                time.sleep(0.3)

            rows = [("idle", share_of_a_core(veld.pid))]
            # No playlist yet: "📅 Guia EPG", its address field, "🔄 Atualizar EPG".
            xdo("mousemove", "440", "20", "click", "1")
            xdo("mousemove", "490", "126", "click", "1")
            xdo("type", f"http://127.0.0.1:{port}/stall/guia.xml")
            xdo("mousemove", "740", "126", "click", "1")
            xdo("mousemove", "1000", "640")
            rows.append(("guide download, busy label", share_of_a_core(veld.pid)))
            xdo("mousemove", "883", "577", "click", "1")  # "Fechar"
            # "➕ Adicionar Lista", web address, name, address, "💾 Validar e Salvar URL".
            xdo("mousemove", "340", "20", "click", "1")
            xdo("mousemove", "523", "268", "click", "1")
            xdo("mousemove", "560", "314", "click", "1")
            xdo("type", "Teste")
            xdo("mousemove", "560", "358", "click", "1")
            xdo("type", f"http://127.0.0.1:{port}/stall/lista.m3u")
            xdo("mousemove", "396", "391", "click", "1")
            xdo("mousemove", "1000", "600")
            rows.append(("playlist download, turning spinner", share_of_a_core(veld.pid)))
        finally:
            veld.kill()
            veld.wait()
            server.terminate()
            server.wait()
    print("| state | CPU, % of one core |")
    print("|---|---:|")
    for name, share in rows:
        print(f"| {name} | {share:.1f} |")


if __name__ == "__main__":
    main()
