/*
 * Probes how the serial port behaves when the pseudo-terminal behind COM4 goes away while the port
 * is open: it counts onComm events, measures process CPU time over idle waits, and prints whether
 * a later write and a reopen succeed, without asserting anything.
 */
#include "controller-sim/SimPty.h"
#include "platform/SerialPort.h"
#include <QTest>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <cstdio>
// Sums user and system CPU seconds of the whole process, so the difference across a wait shows how
// much work the event loop did while nothing should happen.
static double cpu() { rusage r; getrusage(RUSAGE_SELF, &r); return r.ru_utime.tv_sec + r.ru_utime.tv_usec/1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec/1e6; }
TEST(Probe, DeadPeer) {
  auto* pty = new sim::SimPty;
  qputenv("KOVAR_COM4", pty->slavePath().toLocal8Bit());
  platform::SerialPort port; port.setCommPort(4); port.setPortOpen(true);
  int events = 0;
  // Each event reads and discards input and swallows any error, so events are still counted when
  // reading fails.
  QObject::connect(&port, &platform::SerialPort::onComm, [&]{ ++events; try { port.input(); } catch (...) {} });
  // Deleting the simulator removes the peer end while the port stays open.
  delete pty;
  double c0 = cpu();
  QTest::qWait(500);
  printf("cpu %.3f events %d open %d\n", cpu() - c0, events, port.portOpen());
  try { port.output("AT\r"); printf("write ok\n"); } catch (const platform::ControlError& e) { printf("err %d %s\n", e.number(), qPrintable(e.description())); }
  QTest::qWait(200);
  printf("cpu %.3f events %d\n", cpu() - c0, events);
  port.setPortOpen(false);
  try { port.setPortOpen(true); printf("reopen ok\n"); } catch (const platform::ControlError& e) { printf("err %d %s\n", e.number(), qPrintable(e.description())); }
}
