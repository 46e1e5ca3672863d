"""The binding itself: names, values, raised errors, threads."""

import contextlib
import datetime
import inspect
import threading

import pytest

import ptolix


def test_classes_and_creation(conn):
    assert len(ptolix.classes()) == 12 and "Corvane_Ptolix.User" in ptolix.classes()
    for name in ("Corvane_Ptolix.Role", "corvane_ptolix.role", "Role", "role"):
        assert type(ptolix.create(name, conn)).__name__ == "Role"
    user = ptolix.create("User")
    user.Connection = conn
    assert user.Connection is conn
    assert {"GetRoleList", "PageSize", "Connection"} <= set(dir(user))
    method = ptolix.create("System").GetParameterList
    assert str(inspect.signature(method)) == "(pCurPage=0)"
    assert "pCurPage: long (32-bit integer), optional" in method.__doc__
    system = ptolix.create("System", conn)
    system.pagesize = 1
    assert system.PAGESIZE == 1 and system.PageSize == 1
    system.appendparameter("A", "1", "")
    system.APPENDPARAMETER("B", "2", "")
    assert system.getParameter("B")[1][1] == "2"  # PageCount and paging: the web tests
    link = ptolix.create("Link", conn)  # keyword arguments too
    link.AppendLinkClass(pNameCh="友情链接", pnameen="Friends")
    assert link.GetLinkClass(pID="1")[1][1:3] == ["友情链接", "Friends"]
    assert link.Errors == ""


# A value of each kind, and the text a text argument stores for it.
STORED = [("文本", "文本"), (42, "42"), (-7, "-7"), (2.5, "2.5"), (True, "True")]
STORED += [(False, "False"), (ptolix.Empty, None), ("", None), (2**40, str(2**40))]
STORED += [(datetime.datetime(2024, 5, 1, 8, 30, 5), "2024-05-01 08:30:05")]
STORED += [(datetime.date(2024, 5, 1), "2024-05-01 00:00:00")]


def test_values_into_text_arguments(conn):
    system = ptolix.create("System", conn)
    for n, (value, stored) in enumerate(STORED):
        system.AppendParameter(f"P{n}", value, "")
        assert (system.Errors, system.GetParameter(f"P{n}")[1][1]) == ("", stored), value


def test_values_out_execute_and_trace(conn):
    rows = conn.execute("select 1 as n, 'x' as t, null as z, 2.5 as f")
    assert rows == [["n", "t", "z", "f"], [1, "x", None, 2.5]]
    assert ptolix.create("About").CreateDate == datetime.datetime(2002, 8, 2)
    assert ptolix.create("System", conn).GetParameter("missing") is None  # not found: unallocated
    assert repr(ptolix.Empty) == "ptolix.Empty" and not ptolix.Empty
    assert ptolix.records(None) == []  # rows: the web tests
    with pytest.raises(TypeError):
        ptolix.records("text")
    conn.execute("create table tTest (n int)")
    assert conn.execute("insert into tTest (n) values (1), (2)") == 2
    assert conn.execute("update tTest set n = n + 1") == 2
    conn.trace(True)
    ptolix.create("System", conn).GetParameter("X")
    trace = conn.take_trace()
    assert len(trace) == 1 and "Para_Name = 'X'" in trace[0]
    conn.execute("select 1")  # administration stays out of the trace, and taking empties it
    assert conn.take_trace() == []


role, link = (lambda c: ptolix.create("Role", c)), (lambda c: ptolix.create("Link", c))
SECRET_URL = "postgresql://nobody:secret@127.0.0.1:1/none"  # the password never shown
# What a call raises, and words its message holds.
RAISED = [
    (lambda c: ptolix.create("Nothing", c), AttributeError, "Nothing"),
    (lambda c: ptolix.create("About", c), AttributeError, "Corvane_Ptolix.About|Connection"),
    (lambda c: role(c).NoSuchMethod(), AttributeError, "Corvane_Ptolix.Role|NoSuchMethod"),
    (lambda c: setattr(role(c), "Colour", 1), AttributeError, "Corvane_Ptolix.Role|Colour"),
    (lambda c: setattr(role(c), "RecordCount", 1), AttributeError, "RecordCount|read only"),
    (lambda c: role(c).GetRole(), TypeError, "Corvane_Ptolix.Role.GetRole|required"),
    (lambda c: link(c).GetLink("1", "2", "3"), TypeError, "Link.GetLink|3 given"),
    (lambda c: link(c).GetLink("1", {}), TypeError, "Link.GetLink|pID|dict"),
    (lambda c: link(c).GetLink("1", None), TypeError, "GetLink|pID|Null"),
    (lambda c: link(c).GetLink("1", pNope=2), TypeError, "GetLink|pNope"),
    (lambda c: setattr(link(c), "PageSize", "many"), TypeError, "PageSize"),
    (lambda c: setattr(link(c), "Connection", "sqlite::memory:"), TypeError, "Connection"),
    (lambda c: ptolix.connect("mysql://x"), ptolix.DatabaseError, "mysql://x"),
    (lambda c: ptolix.connect(SECRET_URL), ptolix.DatabaseError, "nobody:***@"),
    (lambda c: c.execute("select * from tnosuchtable"), ptolix.DatabaseError, "tnosuchtable"),
]


@pytest.mark.parametrize("action, error, words", RAISED, ids=[w for _, _, w in RAISED])
def test_raised_errors(conn, action, error, words):
    with pytest.raises(error) as raised:
        action(conn)
    for word in words.split("|"):
        assert word in str(raised.value)
    assert "secret" not in str(raised.value)


def test_closed_connection(url):
    conn = ptolix.connect(url)
    system = ptolix.create("System", conn)
    with conn:
        pass
    assert conn.closed
    for closed_call in (lambda: system.GetParameter("X"), lambda: conn.execute("select 1")):
        with pytest.raises(ptolix.DatabaseError, match="closed"):
            closed_call()
    conn.close()  # twice is fine


def test_one_connection_is_refused_to_a_second_thread():
    conn = ptolix.connect("sqlite::memory:")
    other, elsewhere = ptolix.create("System", conn), ptolix.create("About")
    slow = "with recursive c(x) as (select 1 union all select x + 1 from c where x < 3000000)"
    counted = []

    def work() -> None:
        while not counted:
            with contextlib.suppress(RuntimeError):  # the main thread got there first: try again
                counted.append(conn.execute(slow + " select count(*) from c"))

    worker = threading.Thread(target=work)
    worker.start()
    refused = ""
    while worker.is_alive() and not refused:
        try:
            other.GetParameter("X")
        except RuntimeError as e:
            refused = str(e)
            # The worker's call holds the connection but not the interpreter:
            # this thread goes on with other objects meanwhile.
            assert elsewhere.Title and worker.is_alive()
    worker.join()
    assert counted, "the worker's call did not end"
    assert "connection sqlite::memory: is in use by another thread" in refused
    other.GetParameter("X")  # free again once the other thread is done
    conn.close()


# Page text, page count, the page shown ("2.5": half to even, as the lists round it).
PAGES = [("", 5, 1), (" 3 ", 5, 3), ("2.5", 5, 2), ("3.5", 5, 4), ("9", 5, 5), ("-2", 5, 1)]
PAGES += [("7", 0, 1), ("abc", 5, 1), ("99999999999", 5, 1)]


def test_page_number_is_the_lists_own():
    assert [ptolix.page_number(text, pages) for text, pages, _ in PAGES] == [s for *_, s in PAGES]
