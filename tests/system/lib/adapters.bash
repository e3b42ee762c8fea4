# USB serial adapters as the kernel shows them, in a sysfs and a /dev of a
# test's own (the programs read them through ORLANT_SYSFS_ROOT and
# ORLANT_DEV_ROOT): FTDI FT232R adapters on a USB hub, each device node a
# link to a pseudo-terminal. The layout is the one sysfs_fixture.cpp makes
# for the unit tests; nothing here is ever opened but the links' targets.

# make_adapters DIR SERIAL=TARGET...: DIR/sys and DIR/dev with one adapter
# per SERIAL, as ttyUSB0, ttyUSB1, ..., each leading to its TARGET; then
# exports ORLANT_SYSFS_ROOT and ORLANT_DEV_ROOT.
make_adapters() {
  local dir=$1 i=0 pair hub=devices/pci0000:00/0000:00:14.0/usb1/1-1
  shift
  rm -rf "$dir/sys" "$dir/dev"
  mkdir -p "$dir/sys/class/tty" "$dir/sys/bus/usb-serial/drivers/ftdi_sio" "$dir/dev/serial/by-id"
  for pair in "$@"; do
    local serial=${pair%%=*} target=${pair#*=}
    local usb=$dir/sys/$hub/1-1.$((i + 1))
    local interface=$usb/1-1.$((i + 1)):1.0
    local port=$interface/ttyUSB$i
    mkdir -p "$port/tty/ttyUSB$i"
    printf '0403\n' >"$usb/idVendor"
    printf '6001\n' >"$usb/idProduct"
    printf 'FTDI\n' >"$usb/manufacturer"
    printf 'FT232R USB UART\n' >"$usb/product"
    printf '%s\n' "$serial" >"$usb/serial"
    printf '00\n' >"$interface/bInterfaceNumber"
    ln -s "$dir/sys/bus/usb-serial/drivers/ftdi_sio" "$port/driver"
    ln -s "$port/tty/ttyUSB$i" "$dir/sys/class/tty/ttyUSB$i"
    ln -s "$port" "$port/tty/ttyUSB$i/device"
    ln -s "$target" "$dir/dev/ttyUSB$i"
    ln -s "../../ttyUSB$i" "$dir/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_$serial-if00-port0"
    i=$((i + 1))
  done
  export ORLANT_SYSFS_ROOT=$dir/sys ORLANT_DEV_ROOT=$dir/dev
}
