raise SystemExit("停止运行")
