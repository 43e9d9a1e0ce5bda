92fbc8a5 0259864a 037e1c6c 454e2288  /sys/devices/system/cpu/online
