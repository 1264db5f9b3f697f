package com.tovra.tmetest;

/**
 * Runs on a class path without the engine's Java classes: the camera start must fail with the
 * missing class logged. Argument: the probe library. Prints "PASS no-java" and exits 0.
 */
public final class DeviceBridgeBare {
  public static void main(String[] args) {
    System.load(args[0]);
    DeviceProbe.logOn();
    if (DeviceProbe.camStart(320, 240) != 0 || !DeviceProbe.logContains("Can't find class")) {
      System.out.println("FAIL: camera started, or the missing class was not logged");
      System.exit(1);
    }
    System.out.println("PASS no-java");
    System.exit(0);
  }
}
