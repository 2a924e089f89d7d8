"""Python threads: the pricing releases the GIL (another thread keeps
running meanwhile), calls from several threads are serialised and each gets
its own request's bits, and the thread count is the user's."""

import threading
import time

import pytest

import vudeviva as vv
from vudeviva import _progress


def test_two_threads_pricing_at_once_get_their_own_results():
    requests = [vv.request("loscb", paths=3000, reps=3),
                vv.request("qopt", paths=2000, reps=2, spot=[100, 100, 100]),
                vv.request("bama", paths=3000, reps=2, payoff="PutMin")]
    alone = [vv.price(q) for q in requests]
    results = [None] * len(requests)
    errors = []

    def work(i):
        try:
            for _ in range(2):
                results[i] = vv.price(requests[i])
        except Exception as e:  # reported below, not lost in the thread
            errors.append(e)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(requests))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for a, b in zip(alone, results):
        assert a.message == b.message
        for name, prices in a.prices().items():
            assert b.prices()[name].tolist() == prices.tolist()


def test_the_gil_is_released_while_the_library_prices(monkeypatch):
    # Between the first "computing" text and the last "done" the library
    # prices; a Python thread must keep running all along, not only in the
    # moments the progress texts hold the GIL.
    marks, stamps, stop = [], [], threading.Event()

    class Recorder:
        def __call__(self, text):
            marks.append((text, time.perf_counter()))

        def close(self):
            pass

    monkeypatch.setattr(_progress, "make", lambda progress, label, total: Recorder())

    def ticker():
        last = 0.0
        while not stop.is_set():
            now = time.perf_counter()
            if now - last > 0.001:
                stamps.append(now)
                last = now

    t = threading.Thread(target=ticker)
    t.start()
    try:
        vv.price("loscb", paths=100000, reps=1, threads=1, progress=True)
    finally:
        stop.set()
        t.join()
    assert [m[0] for m in marks] == [b"computing 1...", b"done\r\n"]
    start, end = marks[0][1], marks[1][1]
    assert end - start > 0.05  # long enough to tell
    # Holding the GIL, the library would leave the other thread a switch
    # interval (5 ms) after a progress text at most: nothing in the middle.
    # A loaded machine slows both threads, hence a count, not a rate.
    middle = [s for s in stamps if start + 0.02 < s < end - 0.02]
    assert len(middle) >= 5


def test_the_thread_count_is_the_users_and_a_request_may_name_its_own():
    before = vv.get_threads()
    try:
        assert vv.set_threads(3) == 3 and vv.get_threads() == 3
        one = vv.price("loscb", paths=2000, reps=2, threads=1)
        assert vv.get_threads() == 3  # restored after the request
        many = vv.price("loscb", paths=2000, reps=2)
        assert one.fprice.tolist() == many.fprice.tolist()
        with pytest.raises(ValueError, match="n: -1 must be at least 0"):
            vv.set_threads(-1)
    finally:
        vv.set_threads(0)
    assert vv.get_threads() == before


@pytest.mark.parametrize("have_tqdm", [False, True])
def test_progress_shows_the_repetitions(monkeypatch, capsys, have_tqdm):
    if not have_tqdm:
        monkeypatch.setitem(__import__("sys").modules, "tqdm", None)
    else:
        pytest.importorskip("tqdm")
    vv.price("loscb", paths=500, reps=3, progress=True)
    err = capsys.readouterr().err
    assert ("3/3" in err) and ("loscb" in err)
    if not have_tqdm:
        assert err.endswith("loscb: 3/3 repetitions, " + err.rsplit(", ", 1)[1])
