/*
 * Kernel glue of the panel device module: module parameters, the character
 * device "/dev/<device_name>", the class "hbx_panel_dev" with its attributes
 * and the attribute-only device "sensor_dev". The logic is in panel_dev.c.
 */
#include <linux/version.h>
#include <linux/module.h>
#include <linux/init.h>
#include <linux/fs.h>
#include <linux/cdev.h>
#include <linux/device.h>
#include <linux/kdev_t.h>

#include "hbx_panel_dev.h"
#include "hbx_panel_records.h"

static char *device_name = "";
module_param(device_name, charp, 0444);
MODULE_PARM_DESC(device_name, "Name of the class device and of the device node");

static int dev_major;
module_param(dev_major, int, 0444);
MODULE_PARM_DESC(dev_major, "Major device number (minor 0)");

#define SENSOR_ATTRIBUTE_COUNT (HBX_SENSOR_BOARDS * HBX_SENSORS_PER_BOARD)

static dev_t panel_devno;
static struct cdev panel_cdev;
static int panel_cdev_added;
static struct class *panel_class;
static struct device *panel_device;
static struct device *sensor_device;
static struct device_attribute panel_attributes[HBX_PANEL_ATTRIBUTE_COUNT];
static struct device_attribute sensor_attributes[SENSOR_ATTRIBUTE_COUNT];
static char sensor_attribute_names[SENSOR_ATTRIBUTE_COUNT][8];
/* Attribute and region failures leave the module usable; they are only counted. */
static unsigned int setup_failures;

static int hbx_panel_dev_open(struct inode *inode, struct file *file)
{
    return hbx_panel_dev_open_allowed();
}

static int hbx_panel_dev_release(struct inode *inode, struct file *file)
{
    return hbx_panel_dev_open_allowed();
}

static ssize_t hbx_panel_dev_fop_read(struct file *file, char __user *buffer, size_t count,
                                      loff_t *position)
{
    return hbx_panel_dev_read(buffer, count);
}

static ssize_t hbx_panel_dev_fop_write(struct file *file, const char __user *buffer, size_t count,
                                       loff_t *position)
{
    return hbx_panel_dev_write(buffer, count);
}

static const struct file_operations hbx_panel_dev_fops = {
    .owner = THIS_MODULE,
    .open = hbx_panel_dev_open,
    .release = hbx_panel_dev_release,
    .read = hbx_panel_dev_fop_read,
    .write = hbx_panel_dev_fop_write,
};

static ssize_t panel_attribute_show(struct device *device, struct device_attribute *attribute,
                                    char *buffer)
{
    size_t index = (size_t)(attribute - panel_attributes);

    if (index >= HBX_PANEL_ATTRIBUTE_COUNT || !hbx_panel_dev_attributes[index].show)
        return -EPERM;
    return hbx_panel_dev_attributes[index].show(buffer);
}

static ssize_t panel_attribute_store(struct device *device, struct device_attribute *attribute,
                                     const char *buffer, size_t count)
{
    size_t index = (size_t)(attribute - panel_attributes);

    if (index >= HBX_PANEL_ATTRIBUTE_COUNT || !hbx_panel_dev_attributes[index].store)
        return -EPERM;
    return hbx_panel_dev_attributes[index].store(buffer, count);
}

static ssize_t sensor_attribute_show(struct device *device, struct device_attribute *attribute,
                                     char *buffer)
{
    size_t index = (size_t)(attribute - sensor_attributes);

    if (index >= SENSOR_ATTRIBUTE_COUNT)
        return -EPERM;
    return hbx_panel_dev_show_sensor(index / HBX_SENSORS_PER_BOARD, index % HBX_SENSORS_PER_BOARD,
                                     buffer);
}

static void create_attributes(void)
{
    unsigned int i;

    for (i = 0; i < HBX_PANEL_ATTRIBUTE_COUNT; i++) {
        struct device_attribute *attribute = &panel_attributes[i];

        sysfs_attr_init(&attribute->attr);
        attribute->attr.name = hbx_panel_dev_attributes[i].name;
        attribute->attr.mode = hbx_panel_dev_attributes[i].mode;
        attribute->show = panel_attribute_show;
        attribute->store = hbx_panel_dev_attributes[i].store ? panel_attribute_store : NULL;
        if (device_create_file(panel_device, attribute))
            setup_failures++;
    }
    sensor_device = device_create(panel_class, NULL, MKDEV(0, 0), NULL, "sensor_dev");
    if (IS_ERR(sensor_device)) {
        sensor_device = NULL;
        setup_failures++;
        return;
    }
    for (i = 0; i < SENSOR_ATTRIBUTE_COUNT; i++) {
        struct device_attribute *attribute = &sensor_attributes[i];

        snprintf(sensor_attribute_names[i], sizeof(sensor_attribute_names[i]), "in%u_%u",
                 i / HBX_SENSORS_PER_BOARD, i % HBX_SENSORS_PER_BOARD);
        sysfs_attr_init(&attribute->attr);
        attribute->attr.name = sensor_attribute_names[i];
        attribute->attr.mode = HBX_SENSOR_ATTRIBUTE_MODE;
        attribute->show = sensor_attribute_show;
        attribute->store = NULL;
        if (device_create_file(sensor_device, attribute))
            setup_failures++;
    }
}

static void remove_attributes(void)
{
    unsigned int i;

    if (sensor_device) {
        for (i = 0; i < SENSOR_ATTRIBUTE_COUNT; i++)
            device_remove_file(sensor_device, &sensor_attributes[i]);
        device_unregister(sensor_device);
        sensor_device = NULL;
    }
    if (panel_device) {
        for (i = 0; i < HBX_PANEL_ATTRIBUTE_COUNT; i++)
            device_remove_file(panel_device, &panel_attributes[i]);
        device_unregister(panel_device);
        panel_device = NULL;
    }
}

static int __init panel_dev_module_init(void)
{
    hbx_panel_dev_core_init();
    panel_devno = MKDEV(dev_major, 0);
    if (register_chrdev_region(panel_devno, 1, device_name))
        setup_failures++;
#if LINUX_VERSION_CODE >= KERNEL_VERSION(6, 4, 0)
    panel_class = class_create(HBX_PANEL_CLASS_NAME);
#else
    panel_class = class_create(THIS_MODULE, HBX_PANEL_CLASS_NAME);
#endif
    if (IS_ERR(panel_class)) {
        panel_class = NULL;
        return 0;
    }
    cdev_init(&panel_cdev, &hbx_panel_dev_fops);
    panel_cdev.owner = THIS_MODULE;
    if (cdev_add(&panel_cdev, panel_devno, 1))
        return 0;
    panel_cdev_added = 1;
    panel_device = device_create(panel_class, NULL, panel_devno, NULL, "%s", device_name);
    if (IS_ERR(panel_device)) {
        panel_device = NULL;
        return 0;
    }
    create_attributes();
    return 0;
}

static void __exit panel_dev_moudule_exit(void)
{
    if (panel_class)
        remove_attributes();
    if (panel_cdev_added)
        cdev_del(&panel_cdev);
    unregister_chrdev_region(panel_devno, 1);
    if (panel_class)
        class_destroy(panel_class);
    hbx_panel_dev_core_exit();
}

module_init(panel_dev_module_init);
module_exit(panel_dev_moudule_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Front-panel character device");
